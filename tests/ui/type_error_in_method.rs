// A type error in a method the macro leaves alone is reported at the user's code, not the attribute.
use pinlift::pinlift;

#[pinlift]
pub trait Area {
    fn area(&self) -> u32;
}

pub struct Square(u32);

#[pinlift]
impl Area for Square {
    fn area(&self) -> u32 {
        let side: &str = self.0;
        side.len() as u32
    }
}
