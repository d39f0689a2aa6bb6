// Bodies read as written: `self` in messages and in the user's own macros, names that look like
// the ones the expansion makes, and when every kind of receiver and argument drops, each against
// the same method written as a native `async fn`.

#![deny(warnings)]
// Before 1.81 the compiler warned of a `Self` bound on a method of a trait made into an object;
// later ones removed that lint and warn of its name instead.
#![allow(renamed_and_removed_lints)]
#![allow(where_clauses_object_safety)]
// `self: &Self` is one of the receivers under test.
#![allow(clippy::needless_arbitrary_self_type)]

mod common;

use common::{block_on, yield_now};
use pinlift::pinlift;
use std::cell::RefCell;
use std::future::Future;
use std::panic::{self, AssertUnwindSafe};
use std::pin::Pin;
use std::rc::Rc;
use std::sync::Arc;
use std::task::{Context, Wake, Waker};

// ---- `self` as macros see it

// A user's macro around `format!`, as logging and error macros are written.
macro_rules! log_line {
    ($($a:tt)*) => {
        format!($($a)*)
    };
}

// A logging macro that names a field after the expression it records.
macro_rules! field {
    ($e:expr) => {
        format!("{}={:?}", stringify!($e), $e)
    };
}

#[pinlift]
trait Report {
    async fn fields(&self) -> Vec<String>;
    async fn bumped(&mut self) -> String;
    async fn boxed(self: Box<Self>) -> String;
    async fn checked(&self);
    async fn add(&self, __self: u32) -> u32;
}

#[derive(Debug)]
struct Level(u32);

#[pinlift]
impl Report for Level {
    async fn fields(&self) -> Vec<String> {
        vec![stringify!(self.0).to_string(), field!(self.0), field!(self)]
    }

    async fn bumped(&mut self) -> String {
        self.0 += 1;
        log_line!("{self:?} {}", self.0)
    }

    async fn boxed(self: Box<Self>) -> String {
        yield_now().await;
        log_line!("{self:?}")
    }

    async fn checked(&self) {
        assert!(self.0 > 5);
    }

    // A parameter of the user's that looks like a generated name.
    async fn add(&self, __self: u32) -> u32 {
        self.0 + __self
    }
}

fn panic_message(run: impl FnOnce()) -> String {
    let payload = panic::catch_unwind(AssertUnwindSafe(run)).expect_err("the body panics");
    match payload.downcast::<String>() {
        Ok(message) => *message,
        Err(payload) => payload.downcast::<&str>().map(|m| m.to_string()).unwrap_or_default(),
    }
}

#[test]
fn macros_see_self_as_written() {
    let mut level = Level(3);
    assert_eq!(block_on(level.fields()), ["self.0", "self.0=3", "self=Level(3)"]);
    assert_eq!(block_on(level.bumped()), "Level(4) 4");
    assert_eq!(block_on(Box::new(Level(7)).boxed()), "Level(7)");
    assert_eq!(panic_message(|| block_on(level.checked())), "assertion failed: self.0 > 5");
    assert_eq!(block_on(level.add(2)), 6);
}

// ---- names the user wrote that look like generated ones

macro_rules! twice {
    ($x:expr) => {
        $x * 2
    };
}

#[pinlift]
trait Named {
    async fn beside_pattern(&self, pair: (u32, u32), __arg1: u32, __arg2: u32) -> u32;
    async fn before_pattern(&self, __arg2: u32, pair: (u32, u32)) -> u32;
    async fn result_named(&self, __ret: u8) -> u8;
}

struct Names;

#[pinlift]
impl Named for Names {
    // `(a, _)` takes the generated `__arg1`, which the user's `__arg1` must not meet.
    async fn beside_pattern(&self, (a, _): (u32, u32), __arg1: u32, __arg2: u32) -> u32 {
        a + __arg1 * 10 + __arg2 * 100
    }

    async fn before_pattern(&self, __arg2: u32, (_, b): (u32, u32)) -> u32 {
        __arg2 + b * 10
    }

    async fn result_named(&self, __ret: u8) -> u8 {
        let add = |x: u8| x + __ret;
        let inner = async { __ret + 1 }.await;
        twice!(__ret) + add(inner)
    }
}

#[test]
fn user_names_that_look_generated() {
    assert_eq!(block_on(Names.beside_pattern((1, 9), 2, 3)), 321);
    assert_eq!(block_on(Names.before_pattern(4, (9, 5))), 54);
    assert_eq!(block_on(Names.result_named(3)), 6 + 7);
}

// ---- when receivers and arguments drop, against native async fns

thread_local! {
    static LOG: RefCell<Vec<String>> = const { RefCell::new(Vec::new()) };
}

fn note(what: &str) {
    LOG.with(|log| log.borrow_mut().push(what.to_string()));
}

fn take_log() -> Vec<String> {
    LOG.with(|log| log.borrow_mut().split_off(0))
}

/// Notes its own drop.
struct Noisy(&'static str);

impl Drop for Noisy {
    fn drop(&mut self) {
        note(&format!("drop {}", self.0));
    }
}

/// A receiver that notes its drop.
struct Owner(Noisy);

impl Owner {
    fn new() -> Self {
        Owner(Noisy("receiver"))
    }
}

// The second part of a pair is never bound, only held until it drops.
struct Pair(Noisy, #[allow(dead_code)] Noisy);

struct Noop;

impl Wake for Noop {
    fn wake(self: Arc<Self>) {}
}

/// How a caller treats the future: to its end, dropped after its first poll, or never polled.
#[derive(Clone, Copy, Debug)]
enum Driven {
    ToTheEnd,
    Cancelled,
    Unpolled,
}

const EVERY_WAY: [Driven; 3] = [Driven::ToTheEnd, Driven::Cancelled, Driven::Unpolled];

fn drive<F: Future>(future: F, how: Driven) -> Vec<String> {
    note("called");
    match how {
        Driven::ToTheEnd => {
            block_on(future);
        }
        Driven::Cancelled => {
            let waker = Waker::from(Arc::new(Noop));
            let mut future = Box::pin(future);
            let first = future.as_mut().poll(&mut Context::from_waker(&waker));
            assert!(first.is_pending(), "the body yields once");
            note("cancelled");
            drop(future);
        }
        Driven::Unpolled => {
            note("dropped unpolled");
            drop(future);
        }
    }
    note("returned");
    take_log()
}

// Each method once, for the attribute's impl and for the native inherent methods of the same
// type.
macro_rules! both_ways {
    ($($name:ident $params:tt $body:block)*) => {
        #[pinlift]
        impl Receive for Owner {
            $(async fn $name $params $body)*
        }

        impl Owner {
            $(async fn $name $params $body)*
        }
    };
}

#[pinlift]
trait Receive {
    async fn by_value(self, arg: Noisy, pair: (Noisy, Noisy), p: Pair)
    where
        Self: Sized;
    async fn unnamed(self, arg: Noisy, pair: (Noisy, Noisy), p: Pair)
    where
        Self: Sized;
    async fn by_mut_value(self, arg: Noisy, pair: (Noisy, Noisy), p: Pair)
    where
        Self: Sized;
    async fn by_ref(&self, arg: Noisy, pair: (Noisy, Noisy), p: Pair);
    async fn by_mut(&mut self, arg: Noisy, pair: (Noisy, Noisy), p: Pair);
    async fn typed_ref(self: &Self, arg: Noisy, pair: (Noisy, Noisy), p: Pair);
    async fn boxed(self: Box<Self>, arg: Noisy, pair: (Noisy, Noisy), p: Pair);
    async fn arced(self: Arc<Self>, arg: Noisy, pair: (Noisy, Noisy), p: Pair);
    async fn pinned(self: Pin<&mut Self>, arg: Noisy, pair: (Noisy, Noisy), p: Pair);

    // A default method of a trait that `dyn Receive` implements: `Self: ?Sized`.
    async fn by_default(&self, arg: Noisy, (first, second): (Noisy, Noisy), Pair(x, _): Pair) {
        note(&format!("body {} {} {} {}", arg.0, first.0, second.0, x.0));
        yield_now().await;
        note("body end");
    }
}

both_ways! {
    by_value(self, arg: Noisy, (first, second): (Noisy, Noisy), Pair(x, _): Pair) {
        note(&format!("body {} {} {} {}", (self.0).0, arg.0, first.0, x.0));
        yield_now().await;
        note(&format!("body end {}", second.0));
    }
    unnamed(self, arg: Noisy, (first, second): (Noisy, Noisy), Pair(x, _): Pair) {
        note(&format!("body {} {} {}", arg.0, first.0, x.0));
        yield_now().await;
        note(&format!("body end {}", second.0));
    }
    by_mut_value(mut self, arg: Noisy, (first, second): (Noisy, Noisy), Pair(x, _): Pair) {
        note(&format!("body {} {} {} {}", (self.0).0, arg.0, first.0, x.0));
        self = Owner(Noisy("replacement"));
        yield_now().await;
        note(&format!("body end {} {}", second.0, (self.0).0));
    }
    by_ref(&self, arg: Noisy, (first, second): (Noisy, Noisy), Pair(x, _): Pair) {
        note(&format!("body {} {} {} {}", (self.0).0, arg.0, first.0, x.0));
        yield_now().await;
        note(&format!("body end {}", second.0));
    }
    by_mut(&mut self, arg: Noisy, (first, second): (Noisy, Noisy), Pair(x, _): Pair) {
        self.0 = Noisy("replacement");
        note(&format!("body {} {} {}", arg.0, first.0, x.0));
        yield_now().await;
        note(&format!("body end {}", second.0));
    }
    typed_ref(self: &Self, arg: Noisy, (first, second): (Noisy, Noisy), Pair(x, _): Pair) {
        note(&format!("body {} {} {} {}", (self.0).0, arg.0, first.0, x.0));
        yield_now().await;
        note(&format!("body end {}", second.0));
    }
    boxed(self: Box<Self>, arg: Noisy, (first, second): (Noisy, Noisy), Pair(x, _): Pair) {
        note(&format!("body {} {} {}", arg.0, first.0, x.0));
        yield_now().await;
        note(&format!("body end {}", second.0));
    }
    arced(self: Arc<Self>, arg: Noisy, (first, second): (Noisy, Noisy), Pair(x, _): Pair) {
        note(&format!("body {} {} {}", arg.0, first.0, x.0));
        yield_now().await;
        note(&format!("body end {}", second.0));
    }
    pinned(self: Pin<&mut Self>, arg: Noisy, (first, second): (Noisy, Noisy), Pair(x, _): Pair) {
        let this = self.get_mut();
        this.0 = Noisy("replacement");
        note(&format!("body {} {} {}", arg.0, first.0, x.0));
        yield_now().await;
        note(&format!("body end {}", second.0));
    }
}

/// The same default body as a native method of a `?Sized` type.
impl dyn Receive + Sync {
    async fn native_default(&self, arg: Noisy, (first, second): (Noisy, Noisy), Pair(x, _): Pair) {
        note(&format!("body {} {} {} {}", arg.0, first.0, second.0, x.0));
        yield_now().await;
        note("body end");
    }
}

fn arg() -> Noisy {
    Noisy("arg")
}

fn pair() -> (Noisy, Noisy) {
    (Noisy("first"), Noisy("second"))
}

fn unbound() -> Pair {
    Pair(Noisy("x"), Noisy("unbound"))
}

#[test]
fn every_receiver_drops_as_in_a_native_async_fn() {
    let mut diffs = Vec::new();
    for how in EVERY_WAY {
        let mut compare = |receiver: &str, native: Vec<String>, boxed: Vec<String>| {
            if native != boxed {
                diffs
                    .push(format!("{receiver}, {how:?}:\n  native {native:?}\n  boxed  {boxed:?}"));
            }
        };
        // The same call of the native method and of the rewritten one, on receivers of their own;
        // `$owner` names one that the call borrows and that drops after the log is taken.
        macro_rules! calls {
            ($name:literal, |$owner:ident| $native:expr, $boxed:expr) => {{
                let native = {
                    #[allow(unused_mut)]
                    let mut $owner = Owner::new();
                    drive($native, how)
                };
                take_log();
                let boxed = {
                    #[allow(unused_mut)]
                    let mut $owner = Owner::new();
                    drive($boxed, how)
                };
                take_log();
                compare($name, native, boxed);
            }};
            ($name:literal, $native:expr, $boxed:expr) => {
                compare($name, drive($native, how), drive($boxed, how))
            };
        }
        calls!(
            "self",
            Owner::new().by_value(arg(), pair(), unbound()),
            Receive::by_value(Owner::new(), arg(), pair(), unbound())
        );
        calls!(
            "self, not named in the body",
            Owner::new().unnamed(arg(), pair(), unbound()),
            Receive::unnamed(Owner::new(), arg(), pair(), unbound())
        );
        calls!(
            "mut self",
            Owner::new().by_mut_value(arg(), pair(), unbound()),
            Receive::by_mut_value(Owner::new(), arg(), pair(), unbound())
        );
        calls!(
            "&self",
            |owner| owner.by_ref(arg(), pair(), unbound()),
            Receive::by_ref(&owner, arg(), pair(), unbound())
        );
        calls!(
            "&mut self",
            |owner| owner.by_mut(arg(), pair(), unbound()),
            Receive::by_mut(&mut owner, arg(), pair(), unbound())
        );
        calls!(
            "self: &Self",
            |owner| owner.typed_ref(arg(), pair(), unbound()),
            Receive::typed_ref(&owner, arg(), pair(), unbound())
        );
        calls!(
            "self: Box<Self>",
            Box::new(Owner::new()).boxed(arg(), pair(), unbound()),
            Receive::boxed(Box::new(Owner::new()), arg(), pair(), unbound())
        );
        calls!(
            "self: Arc<Self>",
            Arc::new(Owner::new()).arced(arg(), pair(), unbound()),
            Receive::arced(Arc::new(Owner::new()), arg(), pair(), unbound())
        );
        calls!(
            "self: Pin<&mut Self>",
            |owner| Pin::new(&mut owner).pinned(arg(), pair(), unbound()),
            Receive::pinned(Pin::new(&mut owner), arg(), pair(), unbound())
        );
        calls!(
            "&self of a default method, through dyn",
            |owner| (&owner as &(dyn Receive + Sync)).native_default(arg(), pair(), unbound()),
            (&owner as &(dyn Receive + Sync)).by_default(arg(), pair(), unbound())
        );
    }
    assert!(diffs.is_empty(), "{}", diffs.join("\n"));
}

// `Rc` receivers need futures that stay on their thread.
#[pinlift(?Send)]
trait Shared {
    async fn counted(self: Rc<Self>, arg: Noisy) -> usize;
}

#[pinlift(?Send)]
impl Shared for Owner {
    async fn counted(self: Rc<Self>, arg: Noisy) -> usize {
        note(&format!("body {}", arg.0));
        yield_now().await;
        Rc::strong_count(&self)
    }
}

impl Owner {
    async fn native_counted(self: Rc<Self>, arg: Noisy) -> usize {
        note(&format!("body {}", arg.0));
        yield_now().await;
        Rc::strong_count(&self)
    }
}

#[test]
fn an_rc_receiver_drops_as_in_a_native_async_fn() {
    for how in EVERY_WAY {
        let native = drive(Rc::new(Owner::new()).native_counted(arg()), how);
        let boxed = drive(Rc::new(Owner::new()).counted(arg()), how);
        assert_eq!(native, boxed, "{how:?}");
    }
}
