// A crate that depends on pinlift under another name (`--extern pl=...`, as
// `pl = { package = "pinlift", .. }` gives) and puts another macro's attribute on a method: the
// method's rewrite after that macro is reached by the path the item's attribute was written
// with, whether the macro is imported by name or written as a path.
#![deny(warnings)]

#[path = "../common/mod.rs"]
mod common;

use common::block_on;
use pl::pinlift;
use record::record;

thread_local! {
    static RECORDED: std::cell::RefCell<Vec<String>> = const { std::cell::RefCell::new(Vec::new()) };
}

fn record(fields: Vec<String>) {
    RECORDED.with(|r| *r.borrow_mut() = fields);
}

fn recorded() -> Vec<String> {
    RECORDED.with(|r| r.borrow_mut().split_off(0))
}

struct Ctx;

#[pinlift]
trait Named: Sync {
    async fn first(&self, pair: (u32, u32), ctx: Ctx) -> u32;

    #[record]
    async fn doubled(&self, x: u32, _: Ctx) -> u32 {
        x * 2
    }
}

#[pl::pinlift(?Send)]
trait ByPath {
    #[record]
    async fn tripled(&self, x: u32) -> u32 {
        x * 3
    }
}

struct Plain;

#[pinlift]
impl Named for Plain {
    #[record]
    async fn first(&self, (x, _): (u32, u32), _: Ctx) -> u32 {
        x
    }
}

#[pl::pinlift(?Send)]
impl ByPath for Plain {}

fn main() {
    let named: &dyn Named = &Plain;
    assert_eq!(block_on(named.first((8, 9), Ctx)), 8);
    assert_eq!(recorded(), ["x=8"]);
    assert_eq!(block_on(named.doubled(4, Ctx)), 8);
    assert_eq!(recorded(), ["x=4"]);
    assert_eq!(block_on(Plain.tripled(2)), 6);
    assert_eq!(recorded(), ["x=2"]);
    println!("ok");
}
