// An impl that calls a method its trait lacks: the error names the user's call.
use pinlift::pinlift;

#[pinlift]
pub trait Greeter {
    async fn greet(&self, who: &str) -> String;
}

pub struct Plain;

#[pinlift]
impl Greeter for Plain {
    async fn greet(&self, who: &str) -> String {
        self.salute(who)
    }
}
