// A storage trait with async methods under `#[pinlift]`, three implementations chosen at run time
// and used through `Box<dyn Storage>`: `cargo run --example storage [memory|log|readonly]`.

use pinlift::pinlift;
use std::collections::HashMap;
use std::future::Future;
use std::pin::Pin;
use std::sync::{Arc, Mutex};
use std::task::{Context, Poll, Wake, Waker};
use std::thread::{self, Thread};

// `Send + Sync` lets `Box<dyn Storage>` call the default methods, whose futures borrow `self`.
#[pinlift]
trait Storage: Send + Sync {
    fn name(&self) -> &'static str;

    async fn get(&self, key: &str) -> Option<String>;
    async fn put(&mut self, key: &str, value: String) -> Result<(), String>;

    async fn get_or(&self, key: &str, fallback: &str) -> String {
        self.get(key).await.unwrap_or_else(|| fallback.to_string())
    }

    async fn increment(&mut self, key: &str) -> Result<u64, String> {
        let current: u64 =
            self.get_or(key, "0").await.parse().map_err(|e| format!("{key}: {e}"))?;
        self.put(key, (current + 1).to_string()).await?;
        Ok(current + 1)
    }
}

#[derive(Default)]
struct Memory {
    values: HashMap<String, String>,
}

#[pinlift]
impl Storage for Memory {
    fn name(&self) -> &'static str {
        "memory"
    }

    async fn get(&self, key: &str) -> Option<String> {
        self.values.get(key).cloned()
    }

    async fn put(&mut self, key: &str, value: String) -> Result<(), String> {
        self.values.insert(key.to_string(), value);
        Ok(())
    }
}

/// Keeps every write; a read finds the latest one. The log is shared, as a file would be.
#[derive(Default)]
struct Log {
    entries: Arc<Mutex<Vec<(String, String)>>>,
}

#[pinlift]
impl Storage for Log {
    fn name(&self) -> &'static str {
        "log"
    }

    async fn get(&self, key: &str) -> Option<String> {
        let entries = self.entries.lock().unwrap();
        entries.iter().rev().find(|(k, _)| k == key).map(|(_, v)| v.clone())
    }

    async fn put(&mut self, key: &str, value: String) -> Result<(), String> {
        self.entries.lock().unwrap().push((key.to_string(), value));
        Ok(())
    }
}

/// Serves fixed values and refuses every write.
struct ReadOnly;

#[pinlift]
impl Storage for ReadOnly {
    fn name(&self) -> &'static str {
        "readonly"
    }

    async fn get(&self, key: &str) -> Option<String> {
        (key == "visits").then(|| "41".to_string())
    }

    async fn put(&mut self, key: &str, _value: String) -> Result<(), String> {
        Err(format!("cannot write {key}: read-only"))
    }
}

fn open(kind: &str) -> Option<Box<dyn Storage>> {
    match kind {
        "memory" => Some(Box::new(Memory::default())),
        "log" => Some(Box::new(Log::default())),
        "readonly" => Some(Box::new(ReadOnly)),
        _ => None,
    }
}

fn main() {
    let mut kinds: Vec<String> = std::env::args().skip(1).collect();
    if kinds.is_empty() {
        kinds = vec!["memory".into(), "log".into(), "readonly".into()];
    }
    for kind in &kinds {
        if let Some(mut storage) = open(kind) {
            report(storage.as_mut());
        } else {
            eprintln!("unknown storage {kind:?}: try memory, log or readonly");
            std::process::exit(2);
        }
    }
}

fn report(storage: &mut dyn Storage) {
    let outcome = block_on(async {
        storage.increment("visits").await?;
        storage.increment("visits").await
    });
    let greeting = block_on(storage.get_or("greeting", "hello"));
    match outcome {
        Ok(visits) => println!("{}: visits = {visits}, greeting = {greeting}", storage.name()),
        Err(why) => println!("{}: {why}", storage.name()),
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
