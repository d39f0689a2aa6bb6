// A trait under `#[pinlift]`, implemented twice and called through `dyn Notifier`: `cargo run --example notifier`.
// Its methods are plain `fn`s, which the attribute passes through unchanged; `async fn` rewriting comes later.

use pinlift::pinlift;

#[pinlift]
trait Notifier {
    fn channel(&self) -> &str;

    fn notify(&self, message: &str) -> String {
        format!("[{}] {}", self.channel(), message)
    }
}

struct Email {
    address: String,
}

struct Console;

#[pinlift]
impl Notifier for Email {
    fn channel(&self) -> &str {
        &self.address
    }
}

#[pinlift]
impl Notifier for Console {
    fn channel(&self) -> &str {
        "console"
    }

    fn notify(&self, message: &str) -> String {
        format!("console says: {}", message)
    }
}

fn main() {
    let notifiers: Vec<Box<dyn Notifier>> = vec![
        Box::new(Email {
            address: "ops@example.org".to_string(),
        }),
        Box::new(Console),
    ];
    for notifier in &notifiers {
        println!("{}", notifier.notify("build finished"));
    }
}
