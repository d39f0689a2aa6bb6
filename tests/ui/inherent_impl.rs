// An inherent impl has no trait whose methods could become boxed futures.
use pinlift::pinlift;

pub struct Counter;

#[pinlift]
impl Counter {
    pub fn get(&self) -> u32 {
        1
    }
}
