// A default method needs `Self: Sync`, which a bare `dyn Greeter` lacks: the bound the compiler
// names is shown at the method's written return type.
use pinlift::pinlift;

#[pinlift]
pub trait Greeter {
    async fn name(&self) -> String;

    async fn greet(&self) -> String {
        format!("hello, {}", self.name().await)
    }
}

pub async fn run(greeter: &dyn Greeter) -> String {
    greeter.greet().await
}
