// An argument other than `?Send` is refused at the attribute, and the trait is not emitted.
use pinlift::pinlift;

#[pinlift(Send)]
pub trait Greet {
    fn hello(&self) -> String;
}

