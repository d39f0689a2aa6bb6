// The attribute on the trait but not on its impl: the macro cannot see the impl, and the
// compiler reports the mismatched signatures at the user's methods.
// Needs rustc 1.75
use pinlift::pinlift;

#[pinlift]
pub trait Name {
    async fn name(&self) -> String;
}

pub trait Plain {
    async fn plain(&self) -> String;
}

pub struct Anon;

impl Name for Anon {
    async fn name(&self) -> String {
        String::new()
    }
}

#[pinlift]
impl Plain for Anon {
    async fn plain(&self) -> String {
        String::new()
    }
}
