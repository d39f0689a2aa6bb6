// After `unsafe` only a trait or an impl may follow: the error points at `fn`.
use pinlift::pinlift;

#[pinlift]
pub unsafe fn danger() {}
