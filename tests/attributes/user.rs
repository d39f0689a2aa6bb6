// Attributes on rewritten methods read the arguments' bindings as written: `#[record]` records
// what the signature binds, as tracing attributes do, and rejects a skipped name it lacks.
#![deny(warnings)]

#[path = "../common/mod.rs"]
mod common;

use common::block_on;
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

#[pinlift]
trait Plot: Sync {
    async fn sum(&self, pair: (u32, u32)) -> u32;
    async fn plot(&self, point: Point) -> u32;
    async fn grow(&self, name: String, list: (Vec<u8>, u8), point: [u32; 2]) -> usize;

    #[record]
    async fn describe(&self, Wrapper(inner): Wrapper, n: u8) -> String {
        format!("{inner}{n}")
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
    println!("ok");
}
