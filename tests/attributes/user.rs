// Attributes on rewritten methods read the arguments' bindings as written: `#[record]` records
// what the signature binds, as tracing attributes do, and rejects a skipped name it lacks. What a
// pattern leaves unbound (`_`, `..`) is never recorded, nor needs `Debug`, and still lives until
// the body ends, as in the same method written as a native `async fn`.
#![deny(warnings)]

#[path = "../common/mod.rs"]
mod common;

use common::{block_on, yield_now};
use pinlift::pinlift;
use record::record;
use std::cell::RefCell;

thread_local! {
    static RECORDED: RefCell<Vec<String>> = const { RefCell::new(Vec::new()) };
}

fn record(fields: Vec<String>) {
    RECORDED.with(|r| *r.borrow_mut() = fields);
}

fn recorded() -> Vec<String> {
    RECORDED.with(|r| r.borrow_mut().split_off(0))
}

#[derive(Debug)]
struct Point {
    x: u32,
    y: u32,
}

#[derive(Debug)]
struct Wrapper(String);

/// No `Debug`: an attribute that recorded it would not compile.
struct Ctx;

#[pinlift]
trait Plot: Sync {
    async fn sum(&self, pair: (u32, u32)) -> u32;
    async fn plot(&self, point: Point) -> u32;
    async fn grow(&self, name: String, list: (Vec<u8>, u8), point: [u32; 2]) -> usize;

    async fn first(&self, pair: (u32, u32)) -> u32;
    async fn run(&self, ctx: Ctx) -> u32;

    #[record]
    async fn describe(&self, Wrapper(inner): Wrapper, n: u8) -> String {
        format!("{inner}{n}")
    }

    #[record]
    async fn across(&self, Point { x, .. }: Point, _: Ctx) -> u32 {
        x
    }
}

struct Canvas;

#[pinlift]
impl Plot for Canvas {
    #[record(skip(self, y))]
    async fn sum(&self, (x, y): (u32, u32)) -> u32 {
        x + y
    }

    #[record]
    async fn plot(&self, Point { x, y }: Point) -> u32 {
        x * y
    }

    #[record]
    async fn grow(
        &self,
        name: String,
        (mut list, extra): (Vec<u8>, u8),
        [a, b]: [u32; 2],
    ) -> usize {
        list.push(extra);
        name.len() + list.len() + a as usize + b as usize
    }

    #[record]
    async fn first(&self, (x, _): (u32, u32)) -> u32 {
        x
    }

    #[doc = "A compiler's attribute before the macro's, and one after it."]
    #[record]
    #[inline]
    async fn run(&self, _: Ctx) -> u32 {
        7
    }
}

// ---- when what a pattern leaves unbound drops: at the body's end, as in a native `async fn`

thread_local! {
    static LOG: RefCell<Vec<String>> = const { RefCell::new(Vec::new()) };
}

fn note(what: String) {
    LOG.with(|log| log.borrow_mut().push(what));
}

fn take_log() -> Vec<String> {
    LOG.with(|log| log.borrow_mut().split_off(0))
}

/// Notes its own drop.
#[derive(Debug)]
struct Noisy(&'static str);

impl Drop for Noisy {
    fn drop(&mut self) {
        note(format!("drop {}", self.0));
    }
}

#[pinlift]
trait Hold {
    async fn hold(&self, pair: (Noisy, Noisy), unnamed: Noisy) -> usize;
}

// The method once through both attributes and once as a native inherent `async fn`.
macro_rules! both_ways {
    ($($method:tt)*) => {
        #[pinlift]
        impl Hold for Canvas {
            $($method)*
        }

        impl Canvas {
            $($method)*
        }
    };
}

both_ways! {
    #[record]
    async fn hold(&self, (kept, _): (Noisy, Noisy), _: Noisy) -> usize {
        note(format!("body {}", kept.0));
        yield_now().await;
        note("body end".to_string());
        recorded().len()
    }
}

fn held_until_the_end() {
    let args = || ((Noisy("kept"), Noisy("unbound")), Noisy("wildcard"));
    let ((pair, unnamed), native) = (args(), args());
    assert_eq!(block_on(Hold::hold(&Canvas, pair, unnamed)), 1);
    let rewritten = take_log();
    assert_eq!(block_on(Canvas::hold(&Canvas, native.0, native.1)), 1);
    assert_eq!(rewritten, take_log());
    assert_eq!(
        rewritten,
        ["body kept", "body end", "drop wildcard", "drop kept", "drop unbound"],
        "the unbound parts live until the body ends"
    );
}

fn main() {
    assert_eq!(block_on(Canvas.sum((1, 2))), 3);
    assert_eq!(recorded(), ["x=1"]);
    assert_eq!(block_on(Canvas.plot(Point { x: 2, y: 3 })), 6);
    assert_eq!(recorded(), ["x=2", "y=3"]);
    assert_eq!(block_on(Canvas.grow("ab".to_string(), (vec![1], 2), [3, 4])), 11);
    assert_eq!(recorded(), ["name=\"ab\"", "list=[1]", "extra=2", "a=3", "b=4"]);
    let plot: &dyn Plot = &Canvas;
    assert_eq!(block_on(plot.describe(Wrapper("w".to_string()), 5)), "w5");
    assert_eq!(recorded(), ["inner=\"w\"", "n=5"]);
    assert_eq!(block_on(plot.across(Point { x: 4, y: 5 }, Ctx)), 4);
    assert_eq!(recorded(), ["x=4"]);
    assert_eq!(block_on(plot.first((8, 9))), 8);
    assert_eq!(recorded(), ["x=8"]);
    assert_eq!(block_on(plot.run(Ctx)), 7);
    assert_eq!(recorded(), Vec::<String>::new());
    held_until_the_end();
    println!("ok");
}
