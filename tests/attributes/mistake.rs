// A mistake in a method that another attribute reads first: the compiler must report it where it
// reports it without that attribute (tests/attributes.rs compiles this crate both ways).
use pinlift::pinlift;
use record::record;

fn record(_: Vec<String>) {}

struct Ctx;

#[pinlift]
trait Run {
    async fn run(&self, ctx: Ctx, n: u8) -> u32;
}

struct Runner;

#[pinlift]
impl Run for Runner {
    #[record] // RECORD
    async fn run(&self, _: Ctx, n: u8) -> u32 {
        let label: u8 = "run";
        n + label
    }
}

fn main() {}
