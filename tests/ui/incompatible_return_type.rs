// An impl method whose return type differs from the trait's is reported at both written types,
// and the compiler's fix edits the impl's return type, never the attribute.
use pinlift::pinlift;

#[pinlift]
pub trait Name {
    async fn name(&self) -> String;
    async fn ping(&self);
    async fn pair(&self) -> (u8, String);
}

#[pinlift(?Send)]
pub trait LocalName {
    async fn name(&self) -> String;
}

pub struct Anon;

#[pinlift]
impl Name for Anon {
    async fn name(&self) -> usize {
        42
    }

    async fn ping(&self) -> u8 {
        1
    }

    async fn pair(&self) {}
}

#[pinlift(?Send)]
impl LocalName for Anon {
    async fn name(&self) -> Vec<u8> {
        Vec::new()
    }
}
