// A trait type parameter taken by value must outlive the future: the compiler points at the
// method, and its bound help goes after the return type or the written where-clause.
use pinlift::pinlift;

#[pinlift]
pub trait Handler<T> {
    async fn handle(&self, value: T) -> usize;
    async fn handle_sized(&self, value: T) -> usize
    where
        Self: Sized;
}

pub struct Len;

#[pinlift]
impl<T: AsRef<str> + Send> Handler<T> for Len {
    async fn handle(&self, value: T) -> usize {
        value.as_ref().len()
    }

    async fn handle_sized(&self, value: T) -> usize
    where
        Self: Sized,
    {
        value.as_ref().len()
    }
}
