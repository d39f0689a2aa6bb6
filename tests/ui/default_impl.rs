// A `default impl` is not accepted: the error points at `default`.
use pinlift::pinlift;

pub trait Tr {}
pub struct S;

#[pinlift]
default impl Tr for S {}
