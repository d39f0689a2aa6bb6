// An argument other than `?Send` is refused at the attribute.
use pinlift::pinlift;

#[pinlift(Send)]
pub trait Greet {
    fn hello(&self) -> String;
}

