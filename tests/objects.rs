// Traits with async methods used as trait objects: the attribute's whole job, through the compiler.

#![deny(warnings)]

mod common;

use common::{assert_send, block_on, yield_now};
use pinlift::pinlift;
use std::borrow::Cow;
use std::cell::RefCell;
use std::collections::HashMap;
use std::fmt::Display;
use std::rc::Rc;
use std::sync::{Arc, Mutex};

#[pinlift]
trait Store: Send + Sync {
    async fn get(&self, key: &str) -> Option<String>;
    async fn put(&mut self, key: String, value: String);

    // Default methods call the required ones through `self`.
    async fn get_or(&self, key: &str, fallback: &str) -> String {
        match self.get(key).await {
            Some(value) => value,
            None => fallback.to_string(),
        }
    }

    async fn put_all(&mut self, pairs: Vec<(String, String)>) -> usize {
        let n = pairs.len();
        for (key, value) in pairs {
            self.put(key, value).await;
        }
        n
    }

    // Generic methods keep the trait object safe when they opt out of `dyn`.
    async fn get_parsed<T: std::str::FromStr>(&self, key: &str) -> Option<T>
    where
        Self: Sized,
    {
        self.get(key).await?.parse().ok()
    }
}

#[derive(Default)]
struct Memory(HashMap<String, String>);

#[pinlift]
impl Store for Memory {
    async fn get(&self, key: &str) -> Option<String> {
        yield_now().await;
        self.0.get(key).cloned()
    }

    async fn put(&mut self, key: String, value: String) {
        yield_now().await;
        self.0.insert(key, value);
    }
}

#[test]
fn boxed_dyn_trait_runs_required_and_default_methods() {
    let mut store: Box<dyn Store> = Box::new(Memory::default());
    let pairs = vec![("a".to_string(), "1".to_string()), ("b".to_string(), "2".to_string())];
    assert_eq!(block_on(store.put_all(pairs)), 2);
    assert_eq!(block_on(store.get("a")), Some("1".to_string()));
    assert_eq!(block_on(store.get_or("zz", "none")), "none");
}

#[test]
fn borrowed_and_shared_trait_objects() {
    let mut memory = Memory::default();
    block_on(memory.put("k".into(), "42".into()));
    let by_ref: &dyn Store = &memory;
    assert_eq!(block_on(by_ref.get_or("k", "")), "42");
    assert_eq!(block_on(memory.get_parsed::<u32>("k")), Some(42));

    let shared: Arc<dyn Store> = Arc::new(memory);
    let handle = {
        let shared = Arc::clone(&shared);
        std::thread::spawn(move || block_on(shared.get("k")))
    };
    assert_eq!(handle.join().unwrap(), Some("42".to_string()));
}

#[test]
fn futures_of_default_methods_are_send() {
    let memory = Memory::default();
    let future = memory.get_or("k", "v");
    assert_send(&future);
    assert_eq!(block_on(future), "v");
}

// Lifetimes: elided ones in arguments, named ones on the method and on the trait, borrowed returns.
#[pinlift]
trait Text<'t> {
    async fn first_word<'a>(&self, line: &'a str) -> &'a str;
    async fn longest(&self, a: &'t str, b: &'t str) -> &'t str;
    async fn label(&self, name: Cow<'_, str>, n: &u8) -> String;
}

struct Words;

#[pinlift]
impl<'t> Text<'t> for Words {
    async fn first_word<'a>(&self, line: &'a str) -> &'a str {
        line.split(' ').next().unwrap_or("")
    }

    async fn longest(&self, a: &'t str, b: &'t str) -> &'t str {
        if b.len() > a.len() {
            b
        } else {
            a
        }
    }

    async fn label(&self, name: Cow<'_, str>, n: &u8) -> String {
        format!("{name}#{n}")
    }
}

#[test]
fn lifetimes_in_arguments_and_returns() {
    let words: &dyn Text<'_> = &Words;
    let line = String::from("hello pinned world");
    assert_eq!(block_on(words.first_word(&line)), "hello");
    assert_eq!(block_on(words.longest("ab", "abc")), "abc");
    assert_eq!(block_on(words.label(Cow::Borrowed("x"), &7)), "x#7");
}

// Argument patterns and `mut` bindings, by value and by reference.
#[pinlift]
trait Patterns: Sync {
    async fn sum(&self, (a, b): (u32, u32), [c, d]: [u32; 2]) -> u32;
    async fn count(&self, mut n: u32, _: u8, ref limit: u32) -> u32;
    async fn swap_in(&self, (mut left, right): (String, String)) -> String {
        left.push_str(&right);
        left
    }
    async fn by_ref(&self, &(a, b): &(u8, u8), mut x: &u8) -> u8 {
        if a < b {
            x = &0;
        }
        a + *x
    }
}

struct Calc;

#[pinlift]
impl Patterns for Calc {
    async fn sum(&self, (a, b): (u32, u32), [c, d]: [u32; 2]) -> u32 {
        a + b + c + d
    }

    async fn count(&self, mut n: u32, _: u8, ref limit: u32) -> u32 {
        while n < *limit {
            n += 1;
        }
        n
    }
}

#[test]
fn pattern_and_mut_arguments() {
    let calc: Box<dyn Patterns> = Box::new(Calc);
    assert_eq!(block_on(calc.sum((1, 2), [3, 4])), 10);
    assert_eq!(block_on(calc.count(2, 0, 5)), 5);
    assert_eq!(block_on(calc.swap_in(("ab".into(), "cd".into()))), "abcd");
    assert_eq!(block_on(calc.by_ref(&(9, 1), &3)), 12);
    assert_eq!(block_on(calc.by_ref(&(1, 9), &3)), 1);
}

// Generic traits and methods, `impl Trait` arguments.
#[pinlift]
trait Render<T: Display + Send + Sync + 'static>: Sync {
    async fn render(&self, value: T) -> String;
    async fn render_all(&self, values: Vec<T>, sep: impl Display + Send) -> String
    where
        Self: Sized,
    {
        let mut out = Vec::new();
        for value in values {
            out.push(self.render(value).await);
        }
        out.join(&sep.to_string())
    }
}

struct Brackets;

#[pinlift]
impl<T: Display + Send + Sync + 'static> Render<T> for Brackets {
    async fn render(&self, value: T) -> String {
        format!("[{value}]")
    }
}

#[test]
fn generic_traits_and_impl_trait_arguments() {
    let render: Box<dyn Render<u8>> = Box::new(Brackets);
    assert_eq!(block_on(render.render(3)), "[3]");
    assert_eq!(block_on(Brackets.render_all(vec![1, 2], ", ")), "[1], [2]");
}

// `?Send`: futures that hold `Rc` and `RefCell` state.
#[pinlift(?Send)]
trait Counter {
    async fn bump(&self, by: u32) -> u32;
    async fn bump_twice(&self) -> u32 {
        self.bump(1).await;
        self.bump(1).await
    }
}

struct Local(Rc<RefCell<u32>>);

#[pinlift(?Send)]
impl Counter for Local {
    async fn bump(&self, by: u32) -> u32 {
        let state = Rc::clone(&self.0);
        yield_now().await;
        *state.borrow_mut() += by;
        let value = *state.borrow();
        value
    }
}

#[test]
fn local_futures_may_hold_rc() {
    let counter: Rc<dyn Counter> = Rc::new(Local(Rc::new(RefCell::new(0))));
    assert_eq!(block_on(counter.bump_twice()), 2);
    assert_eq!(block_on(counter.bump(5)), 7);
}

// Bodies that return early, diverge in a branch, or return unit explicitly.
#[pinlift]
trait Flow: Sync {
    async fn early(&self, x: i32) -> Result<i32, String> {
        if x < 0 {
            return Err(format!("negative: {x}"));
        }
        let doubled = x.checked_mul(2).ok_or("overflow")?;
        Ok(doubled)
    }
    async fn unit(&self) -> () {}
    async fn log(&self, sink: &Mutex<Vec<String>>, line: impl Into<String> + Send)
    where
        Self: Sized,
    {
        sink.lock().unwrap().push(line.into());
    }
}

struct Plain;

#[pinlift]
impl Flow for Plain {}

#[test]
fn early_returns_and_unit_bodies() {
    let flow: &dyn Flow = &Plain;
    assert_eq!(block_on(flow.early(4)), Ok(8));
    assert_eq!(block_on(flow.early(-1)), Err("negative: -1".to_string()));
    block_on(flow.unit());
    let sink = Mutex::new(Vec::new());
    block_on(Plain.log(&sink, "one"));
    assert_eq!(sink.into_inner().unwrap(), vec!["one".to_string()]);
}
