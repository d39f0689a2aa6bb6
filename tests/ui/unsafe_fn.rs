// After `unsafe` only a trait or an impl may follow: the error points at `fn`.
use pinlift::pinlift;

#[pinlift]
unsafe fn danger() {}
