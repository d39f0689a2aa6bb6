// Edition 2024: `gen` is reserved (written `r#gen`), tail-expression temporaries drop before
// the block's locals, and a diverging body's type no longer falls back to `()`. Compilers this
// new also know `#[expect]`, which an argument's rebinding must fulfil rather than trip.
#![deny(warnings)]

#[path = "../common/mod.rs"]
mod common;

use common::{block_on, yield_now};
use pinlift::pinlift;
use std::sync::Mutex;

#[pinlift]
trait Generations: Sync {
    async fn next(&self, r#gen: u32) -> u32;

    async fn first(&self, r#gen: u32) -> u32 {
        if r#gen > 0 {
            return r#gen;
        }
        todo!()
    }
}

struct Counter(Mutex<u32>);

#[pinlift]
impl Generations for Counter {
    async fn next(&self, r#gen: u32) -> u32 {
        yield_now().await;
        let mut count = self.0.lock().unwrap();
        *count += r#gen;
        *count
    }
}

#[pinlift]
trait Hinted {
    async fn level(&self, #[expect(unused_variables)] hint: u8) -> u8 {
        7
    }
}

impl Hinted for Counter {}

fn main() {
    let counter: &dyn Generations = &Counter(Mutex::new(1));
    assert_eq!(block_on(counter.next(2)), 3);
    assert_eq!(block_on(counter.first(5)), 5);
    assert_eq!(block_on(Counter(Mutex::new(0)).level(1)), 7);
    println!("ok");
}
