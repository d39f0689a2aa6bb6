// Code only edition 2018 accepts: `gen` as a plain name, trait objects written without `dyn`, and
// `...` range patterns.
#![deny(warnings)]
#![allow(bare_trait_objects, ellipsis_inclusive_range_patterns)]
// Before 1.81 the compiler warned of a `Self` bound on a method of a trait made into an object;
// later ones removed that lint and warn of its name instead.
#![allow(renamed_and_removed_lints)]
#![allow(where_clauses_object_safety)]

#[path = "../common/mod.rs"]
mod common;

use common::block_on;
use pinlift::pinlift;
use std::fmt::Display;

#[pinlift]
trait Render {
    async fn render(&self, gen: u32, item: &(Display + Sync)) -> String;

    async fn digit(&self, c: &u8) -> bool {
        match c {
            &b'0'...b'9' => true,
            _ => false,
        }
    }
}

struct Plain;

#[pinlift]
impl Render for Plain {
    async fn render(&self, gen: u32, item: &(Display + Sync)) -> String {
        format!("{}:{}", gen, item)
    }
}

fn main() {
    let render: Box<Render + Sync> = Box::new(Plain);
    assert_eq!(block_on(render.render(2, &"x")), "2:x");
    assert!(block_on(render.digit(&b'7')) && !block_on(render.digit(&b'x')));
    println!("ok");
}
