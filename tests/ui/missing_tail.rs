// A body whose last statement ends in `;` has no value: the compiler reports it over the whole
// body, as for a native `async fn`, and its fix returns the binding.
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
