// Unstable syntax in bodies and bounds, which only a nightly compiler accepts: each must expand,
// with `self` as written inside it, and run.
#![feature(
    try_blocks,
    gen_blocks,
    box_patterns,
    explicit_tail_calls,
    decl_macro,
    trait_alias,
    yeet_expr,
    return_type_notation
)]
#![allow(incomplete_features)]
#![deny(warnings)]

#[path = "../common/mod.rs"]
mod common;

use common::block_on;
use pinlift::pinlift;

#[pinlift]
trait Unstable {
    async fn parse(&self, text: &str) -> Option<u32>;
    async fn unbox(&self, value: Box<Option<u32>>) -> u32;
    async fn evens(&self, limit: u32) -> Vec<u32>;
    async fn countdown(&self, n: u32) -> u32;
    async fn check(&self, n: u32) -> Result<u32, String>;
    async fn widen(&self, n: u8) -> u64;
}

struct Base(u32);

#[pinlift]
impl Unstable for Base {
    async fn parse(&self, text: &str) -> Option<u32> {
        try { text.parse::<u32>().ok()? + self.0 }
    }

    async fn unbox(&self, value: Box<Option<u32>>) -> u32 {
        match value {
            box Some(n) => n + self.0,
            box None => self.0,
        }
    }

    async fn evens(&self, limit: u32) -> Vec<u32> {
        gen { for i in 0..limit { if i % 2 == 0 { yield i + self.0; } } }.collect()
    }

    async fn countdown(&self, n: u32) -> u32 {
        fn down(n: u32, acc: u32) -> u32 {
            if n == 0 { acc } else { become down(n - 1, acc + 1) }
        }
        down(n, self.0)
    }

    async fn check(&self, n: u32) -> Result<u32, String> {
        if n > self.0 {
            do yeet format!("{} is over {}", n, self.0);
        }
        Ok(n)
    }

    async fn widen(&self, n: u8) -> u64 {
        trait Wide = Copy + Into<u64>;
        fn wide<T: Wide>(x: T) -> u64 { x.into() }
        macro plus_base($e:expr) { $e + u64::from(self.0) }
        plus_base!(wide(n))
    }
}

// A native `async fn` trait, bounded through return-type notation in a rewritten method.
trait Job {
    async fn run(&self) -> u32;
}

struct Seven;

impl Job for Seven {
    async fn run(&self) -> u32 {
        7
    }
}

#[pinlift]
trait Runner {
    async fn drive<J: Job<run(..): Send> + Sync>(&self, job: &J) -> u32
    where
        Self: Sized,
    {
        job.run().await
    }
}

impl Runner for Base {}

fn main() {
    let base = Base(10);
    let unstable: &dyn Unstable = &base;
    assert_eq!(block_on(unstable.parse("5")), Some(15));
    assert_eq!(block_on(unstable.parse("x")), None);
    assert_eq!(block_on(unstable.unbox(Box::new(Some(1)))), 11);
    assert_eq!(block_on(unstable.unbox(Box::new(None))), 10);
    assert_eq!(block_on(unstable.evens(5)), vec![10, 12, 14]);
    assert_eq!(block_on(unstable.countdown(3)), 13);
    assert_eq!(block_on(unstable.check(4)), Ok(4));
    assert_eq!(block_on(unstable.check(11)), Err(String::from("11 is over 10")));
    assert_eq!(block_on(unstable.widen(2)), 12);
    assert_eq!(block_on(base.drive(&Seven)), 7);
    println!("ok");
}
