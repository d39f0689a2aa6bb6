// A body ending in `;` has no value: reported over the body as for a native `async fn`, with a fix.
// Needs rustc 1.75
use pinlift::pinlift;

#[pinlift]
pub trait Count {
    async fn count(&self) -> usize;
}

pub struct Items(Vec<u8>);

#[pinlift]
impl Count for Items {
    async fn count(&self) -> usize {
        let n = self.0.len();
    }
}
