// An early `return` of the wrong type: the note on the inferred type points at the written one.
use pinlift::pinlift;

#[pinlift]
pub trait Name {
    async fn name(&self, loud: bool) -> String;
}

pub struct Anon;

#[pinlift]
impl Name for Anon {
    async fn name(&self, loud: bool) -> String {
        if loud {
            return 1;
        }
        String::new()
    }
}
