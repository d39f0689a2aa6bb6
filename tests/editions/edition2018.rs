// Code only edition 2018 accepts: `gen` as a plain name and trait objects written without `dyn`.
#![deny(warnings)]
#![allow(bare_trait_objects)]

#[path = "../common/mod.rs"]
mod common;

use common::block_on;
use pinlift::pinlift;
use std::fmt::Display;

#[pinlift]
trait Render {
    async fn render(&self, gen: u32, item: &(Display + Sync)) -> String;
}

struct Plain;

#[pinlift]
impl Render for Plain {
    async fn render(&self, gen: u32, item: &(Display + Sync)) -> String {
        format!("{}:{}", gen, item)
    }
}

fn main() {
    let render: Box<Render> = Box::new(Plain);
    assert_eq!(block_on(render.render(2, &"x")), "2:x");
    println!("ok");
}
