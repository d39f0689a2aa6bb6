// A user crate compiled at every edition: a trait object with required and default async
// methods, `?Send`, generic and by-value receivers, run to completion.
#![deny(warnings)]

#[path = "../common/mod.rs"]
mod common;

use common::{block_on, yield_now};
use pinlift::pinlift;
use std::cell::Cell;
use std::collections::HashMap;
use std::rc::Rc;
use std::sync::{Arc, Mutex};

#[pinlift]
trait Store: Send + Sync {
    async fn get(&self, key: &str) -> Option<String>;
    async fn put(&mut self, key: &str, value: String);

    async fn get_or(&self, key: &str, fallback: &str) -> String {
        yield_now().await;
        self.get(key).await.unwrap_or_else(|| fallback.to_string())
    }

    async fn into_len(self: Box<Self>) -> usize {
        self.get("").await.map_or(0, |v| v.len())
    }
}

#[derive(Default)]
struct Memory {
    values: HashMap<String, String>,
}

#[pinlift]
impl Store for Memory {
    async fn get(&self, key: &str) -> Option<String> {
        yield_now().await;
        self.values.get(key).cloned()
    }

    async fn put(&mut self, key: &str, value: String) {
        self.values.insert(key.to_string(), value);
    }
}

/// Shared state behind a lock, taken in a tail expression and a `match` scrutinee.
struct Shared(Arc<Mutex<Vec<String>>>);

#[pinlift]
impl Store for Shared {
    async fn get(&self, key: &str) -> Option<String> {
        let found = match self.0.lock().unwrap().iter().find(|v| v.starts_with(key)) {
            Some(v) => Some(v.clone()),
            None => None,
        };
        yield_now().await;
        found
    }

    async fn put(&mut self, key: &str, value: String) {
        self.0.lock().unwrap().push(format!("{}{}", key, value))
    }
}

// Futures that stay on one thread may hold `Rc` and `Cell` across an await.
#[pinlift(?Send)]
trait Counter {
    async fn bump(&self, by: u32) -> u32;
}

struct Local(Rc<Cell<u32>>);

#[pinlift(?Send)]
impl Counter for Local {
    async fn bump(&self, by: u32) -> u32 {
        let cell = Rc::clone(&self.0);
        yield_now().await;
        cell.set(cell.get() + by);
        cell.get()
    }
}

#[pinlift]
trait Convert<T: Send + 'static> {
    async fn convert(&self, value: T) -> String;
}

struct Show;

#[pinlift]
impl<T: std::fmt::Debug + Send + 'static> Convert<T> for Show {
    async fn convert(&self, value: T) -> String {
        format!("{:?}", value)
    }
}

fn main() {
    let mut stores: Vec<Box<dyn Store>> = vec![
        Box::new(Memory::default()),
        Box::new(Shared(Arc::new(Mutex::new(Vec::new())))),
    ];
    for store in &mut stores {
        block_on(store.put("k", "v".to_string()));
        assert_eq!(block_on(store.get_or("missing", "none")), "none");
        assert!(block_on(store.get("k")).is_some());
    }
    let lengths: Vec<usize> = stores.into_iter().map(|s| block_on(s.into_len())).collect();
    assert_eq!(lengths, vec![0, 2]);

    let counter: Box<dyn Counter> = Box::new(Local(Rc::new(Cell::new(1))));
    assert_eq!(block_on(counter.bump(2)), 3);

    let show: &dyn Convert<(u8, &'static str)> = &Show;
    assert_eq!(block_on(show.convert((1, "a"))), "(1, \"a\")");
    println!("ok");
}
