// `self` and `Self` in rewritten methods: receivers of every form, `self` inside macros,
// closures and nested blocks, nested items with their own `self`, and `Self` in default bodies.

#![deny(warnings)]

mod common;

use common::{assert_send, block_on, yield_now};
use pinlift::pinlift;
use std::pin::Pin;
use std::sync::Arc;

#[derive(Debug, Clone, PartialEq, Default)]
pub struct Point {
    x: i32,
    y: i32,
}

macro_rules! twice {
    ($e:expr) => {
        $e + $e
    };
}

#[pinlift]
trait Shape: Send + Sync + Sized {
    const ORIGIN: Point;

    fn at(&self) -> Point;

    // Constructors, associated consts, struct literals and patterns of `Self` in default bodies.
    async fn origin() -> Self;

    async fn offset(&self, dx: i32) -> Point {
        let Point { x, y } = self.at();
        Point { x: x + dx, y }
    }

    async fn describe(&self) -> String {
        let here = self.at();
        let shown = format!("({}, {})", here.x, here.y);
        println!("describing {}", self.at().x);
        assert!(self.at().x >= Self::ORIGIN.x - 1000, "self is {}", "far away");
        let doubled = twice!(self.at().x);
        let values = vec![self.at().y, doubled];
        let closure = |d: i32| self.at().x + d;
        let nested = async { self.at().y }.await;
        macro_rules! local_x {
            () => {
                self.at().x
            };
        }
        yield_now().await;
        format!("{} {:?} {} {} {}", shown, values, closure(1), nested, local_x!())
    }

    // Nested items use their own `self` and `Self`, which stay untouched.
    async fn nested_items(&self) -> i32 {
        struct Helper(i32);
        impl Helper {
            fn get(&self) -> i32 {
                self.0
            }
        }
        fn double(v: i32) -> i32 {
            v * 2
        }
        mod inner {
            pub fn one() -> i32 {
                1
            }
        }
        Helper(self.at().x).get() + double(inner::one())
    }

    async fn reset(&mut self) -> Self {
        Self::origin().await
    }

    async fn into_point(self) -> Point {
        self.at()
    }

    async fn shared(self: Arc<Self>) -> i32 {
        self.at().x
    }

    async fn boxed(self: Box<Self>) -> i32 {
        self.at().y
    }

    async fn pinned(self: Pin<&mut Self>) -> i32 {
        self.at().x * 10
    }
}

#[derive(Debug, Default)]
struct Dot(Point);

#[pinlift]
impl Shape for Dot {
    const ORIGIN: Point = Point { x: 0, y: 0 };

    fn at(&self) -> Point {
        self.0.clone()
    }

    async fn origin() -> Self {
        match Self::ORIGIN {
            Point { x: 0, y: 0 } => Self(Self::ORIGIN),
            other => Self(other),
        }
    }
}

#[test]
fn every_receiver_form_runs() {
    let mut dot = Dot(Point { x: 3, y: 4 });
    assert_eq!(block_on(dot.offset(1)), Point { x: 4, y: 4 });
    assert_eq!(block_on(dot.nested_items()), 5);
    assert_eq!(block_on(Arc::new(Dot(Point { x: 7, y: 0 })).shared()), 7);
    assert_eq!(block_on(Box::new(Dot(Point { x: 0, y: 8 })).boxed()), 8);
    let mut pinned = Dot(Point { x: 2, y: 0 });
    assert_eq!(block_on(Pin::new(&mut pinned).pinned()), 20);
    assert_eq!(block_on(dot.reset()).0, Point::default());
    assert_eq!(block_on(Dot(Point { x: 1, y: 1 }).into_point()), Point { x: 1, y: 1 });
}

#[test]
fn self_inside_macros_closures_and_async_blocks() {
    let dot = Dot(Point { x: 2, y: 5 });
    assert_eq!(block_on(dot.describe()), "(2, 5) [5, 4] 3 5 2");
}

#[test]
fn default_futures_are_send_when_the_trait_says_so() {
    let dot = Dot::default();
    let future = dot.describe();
    assert_send(&future);
    block_on(future);
}

// Without `Send`/`Sync` supertraits, the default methods' futures still compile: the attribute
// asks of `Self` only what each receiver needs.
#[pinlift]
trait Bare {
    fn value(&self) -> u8;
    async fn by_ref(&self) -> u8 {
        self.value()
    }
    async fn by_mut(&mut self) -> u8 {
        self.value() + 1
    }
    async fn by_value(self) -> u8
    where
        Self: Sized,
    {
        self.value() + 2
    }
    async fn by_arc(self: Arc<Self>) -> u8 {
        self.value() + 3
    }
}

struct Byte(u8);

#[pinlift]
impl Bare for Byte {
    fn value(&self) -> u8 {
        self.0
    }
}

#[test]
fn default_methods_without_auto_trait_supertraits() {
    let mut byte = Byte(1);
    assert_eq!(block_on(byte.by_ref()), 1);
    assert_eq!(block_on(byte.by_mut()), 2);
    assert_eq!(block_on(Arc::new(Byte(1)).by_arc()), 4);
    assert_eq!(block_on(byte.by_value()), 3);
}

// Generic traits with associated types, implemented generically.
#[pinlift]
trait Source: Send {
    type Item: Send;
    async fn next(&mut self) -> Option<Self::Item>;
    async fn collect_all(&mut self) -> Vec<Self::Item> {
        let mut all = Vec::new();
        while let Some(item) = self.next().await {
            all.push(item);
        }
        all
    }
}

struct Countdown<T>(Vec<T>);

#[pinlift]
impl<T: Send + Clone> Source for Countdown<T> {
    type Item = T;
    async fn next(&mut self) -> Option<T> {
        self.0.pop()
    }
}

#[test]
fn associated_types_in_generic_impls() {
    let mut source: Box<dyn Source<Item = char>> = Box::new(Countdown(vec!['a', 'b']));
    assert_eq!(block_on(source.collect_all()), vec!['b', 'a']);
}

// `impl Trait` arguments, by value and behind references.
#[pinlift]
trait Sink {
    async fn write(
        &self,
        text: impl AsRef<str> + Send,
        extra: &(impl std::fmt::Display + Sync),
        out: &mut (impl std::fmt::Write + Send),
    ) -> usize
    where
        Self: Sized;
}

struct Echo;

#[pinlift]
impl Sink for Echo {
    async fn write(
        &self,
        text: impl AsRef<str> + Send,
        extra: &(impl std::fmt::Display + Sync),
        out: &mut (impl std::fmt::Write + Send),
    ) -> usize {
        let line = format!("{}{}", text.as_ref(), extra);
        out.write_str(&line).unwrap();
        line.len()
    }
}

#[test]
fn impl_trait_arguments() {
    let mut out = String::new();
    assert_eq!(block_on(Echo.write("ab", &1, &mut out)), 3);
    assert_eq!(out, "ab1");
}
