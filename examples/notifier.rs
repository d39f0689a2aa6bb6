// A trait with async methods under `#[pinlift]`, implemented twice and called through
// `Box<dyn Notifier>`: `cargo run --example notifier`.

use pinlift::pinlift;
use std::future::Future;
use std::pin::Pin;
use std::sync::Arc;
use std::task::{Context, Poll, Wake, Waker};
use std::thread::{self, Thread};

// `Sync` lets the default method's future borrow `self` across threads; without it the
// attribute would require `Self: Sync` of that method alone.
#[pinlift]
trait Notifier: Sync {
    fn channel(&self) -> &str;

    async fn deliver(&self, message: &str) -> Result<usize, String>;

    // A default method: the attribute boxes its future too.
    async fn notify(&self, message: &str) -> String {
        match self.deliver(message).await {
            Ok(bytes) => format!("[{}] sent {} bytes: {}", self.channel(), bytes, message),
            Err(why) => format!("[{}] failed: {}", self.channel(), why),
        }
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

    async fn deliver(&self, message: &str) -> Result<usize, String> {
        if self.address.contains('@') {
            Ok(message.len())
        } else {
            Err(format!("no mailbox in {:?}", self.address))
        }
    }
}

#[pinlift]
impl Notifier for Console {
    fn channel(&self) -> &'static str {
        "console"
    }

    async fn deliver(&self, message: &str) -> Result<usize, String> {
        println!("console: {message}");
        Ok(message.len())
    }
}

fn main() {
    let notifiers: Vec<Box<dyn Notifier>> = vec![
        Box::new(Email {
            address: "ops@example.org".to_string(),
        }),
        Box::new(Email {
            address: "nobody".to_string(),
        }),
        Box::new(Console),
    ];
    for notifier in &notifiers {
        println!("{}", block_on(notifier.notify("build finished")));
    }
}

/// Runs a future to completion on this thread; enough for an example without an async runtime.
fn block_on<F: Future>(future: F) -> F::Output {
    struct Unpark(Thread);
    impl Wake for Unpark {
        fn wake(self: Arc<Self>) {
            self.0.unpark();
        }
    }
    let waker = Waker::from(Arc::new(Unpark(thread::current())));
    let mut cx = Context::from_waker(&waker);
    let mut future = Box::pin(future);
    loop {
        match Pin::as_mut(&mut future).poll(&mut cx) {
            Poll::Ready(output) => return output,
            Poll::Pending => thread::park(),
        }
    }
}
