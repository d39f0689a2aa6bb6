// A body whose value does not match the written return type is reported at that value.
use pinlift::pinlift;

#[pinlift]
pub trait Name {
    async fn name(&self) -> String;

    async fn shout(&self) -> String {
        let n = self.name().await;
        n.len()
    }
}

pub struct Anon;

#[pinlift]
impl Name for Anon {
    async fn name(&self) -> String {
        42
    }
}
