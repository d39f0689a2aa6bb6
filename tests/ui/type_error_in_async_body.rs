// A type error inside a rewritten async body is reported at the user's expression.
use pinlift::pinlift;

#[pinlift]
pub trait Area {
    async fn area(&self) -> u32;
}

pub struct Square(u32);

#[pinlift]
impl Area for Square {
    async fn area(&self) -> u32 {
        let side: &str = self.0;
        side.len() as u32
    }
}
