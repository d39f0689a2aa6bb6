// An impl method returning `impl Trait` (which traits may declare from 1.75 on): the rewritten
// body fixes the future's output as `None::<_>`, where pinlift's `<` and `>` stand at the user's
// `impl` and `_` takes its span.
use pinlift::pinlift;
use span_dump::dump;
use std::fmt::Display;

#[pinlift]
pub trait Show {
    async fn show(&self) -> impl Display;
}

pub struct One;

#[pinlift]
#[dump]
impl Show for One {
    async fn show(&self) -> impl Display {
        1
    }
}
