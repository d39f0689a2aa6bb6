// An impl method written without a body reaches the compiler rewritten, which reports the
// missing body at the user's function.
use pinlift::pinlift;

#[pinlift]
pub trait Loader {
    async fn load(&self, id: u32) -> Vec<u8>;
}

pub struct Disk;

#[pinlift]
impl Loader for Disk {
    async fn load(&self, id: u32) -> Vec<u8>;
}
