// Code that compiles when its methods are boxed by hand compiles and behaves the same with the
// attribute: callbacks, `self` in macros and format strings, receivers that share `Self`,
// parameter attributes, lifetimes and parameters named like generated ones, and when unbound
// pattern parts drop.

#![deny(warnings)]
// Before 1.81 the compiler warned of a `Self` bound on a method of a trait made into an object;
// later ones removed that lint and warn of its name instead.
#![allow(renamed_and_removed_lints)]
#![allow(where_clauses_object_safety)]

mod common;

use common::{assert_send, block_on, yield_now};
use pinlift::pinlift;
use std::borrow::Cow;
use std::fmt::{self, Write as _};
use std::pin::Pin;
use std::sync::{Arc, Mutex};

mod util {
    pub fn twice(x: u8) -> u8 {
        x * 2
    }
}

// ---- callbacks keep accepting every lifetime

#[pinlift]
trait Callbacks {
    async fn each(&self, f: &(dyn Fn(&str) -> usize + Sync)) -> usize;
    async fn boxed(&self, f: Box<dyn Fn(&String) -> usize + Send>) -> usize;
    async fn generic(&self, f: impl Fn(&str) -> &str + Send) -> String
    where
        Self: Sized;
    async fn pointer(
        &self,
        f: fn(&str) -> bool,
        g: &(dyn for<'a> Fn(&'a str, Cow<'_, str>) -> &'a str + Sync),
    ) -> bool;
}

struct Lines;

#[pinlift]
impl Callbacks for Lines {
    async fn each(&self, f: &(dyn Fn(&str) -> usize + Sync)) -> usize {
        let s = String::from("abc");
        yield_now().await;
        f(&s)
    }

    async fn boxed(&self, f: Box<dyn Fn(&String) -> usize + Send>) -> usize {
        let s = String::from("abcd");
        f(&s)
    }

    async fn generic(&self, f: impl Fn(&str) -> &str + Send) -> String
    where
        Self: Sized,
    {
        let s = String::from("  trimmed  ");
        f(&s).to_string()
    }

    async fn pointer(
        &self,
        f: fn(&str) -> bool,
        g: &(dyn for<'a> Fn(&'a str, Cow<'_, str>) -> &'a str + Sync),
    ) -> bool {
        let local = String::from("local");
        let other = String::from("other");
        f(g(&local, Cow::Borrowed(&other)))
    }
}

#[test]
fn callbacks_accept_the_bodys_own_borrows() {
    let lines: &dyn Callbacks = &Lines;
    let fut = lines.each(&|s: &str| s.len());
    assert_send(&fut);
    assert_eq!(block_on(fut), 3);
    assert_eq!(block_on(lines.boxed(Box::new(|s: &String| s.len()))), 4);
    assert_eq!(block_on(Lines.generic(str::trim)), "trimmed");
    assert!(block_on(lines.pointer(|s| s == "local", &|a, _| a)));
}

// ---- `self` inside macros and format strings

macro_rules! traced {
    (fn $name:ident, $body:block) => {{
        let value = $body;
        format!("{}={}", stringify!($name), value)
    }};
}

macro_rules! with_helper {
    ($($t:tt)*) => {{
        struct Helper(u8);
        impl Helper {
            $($t)*
        }
        Helper(7).get()
    }};
}

#[derive(Debug, Default)]
struct Counter(u8);

impl fmt::Display for Counter {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        f.pad(&format!("#{}", self.0))
    }
}

#[pinlift]
trait Steps {
    async fn step(&mut self) -> String;
    async fn paths(&self) -> String;
    async fn traced(&mut self) -> String;
    async fn checked(self) -> String;
}

#[pinlift]
impl Steps for Counter {
    async fn step(&mut self) -> String {
        self.0 += 1;
        format!("{self:?} {self} {self:>4} {{self}} {0}", self.0)
    }

    async fn paths(&self) -> String {
        format!("{}", self::util::twice(self.0))
    }

    async fn traced(&mut self) -> String {
        let bumped = traced!(fn bump, { self.0 += 1; self.0 });
        let own = with_helper!(
            fn get(&self) -> u8 {
                self.0
            }
        );
        format!("{bumped} {own} {}", self.0)
    }

    async fn checked(self) -> String {
        let mut out = String::new();
        write!(out, "{self}").unwrap();
        writeln!(out, r"{self:?}").unwrap();
        assert!(self.0 < 100, "{self} too big");
        assert_eq!(self.0, 3, "{self:?}");
        debug_assert_ne!(self.0, 100, "{self}");
        out
    }
}

#[test]
fn self_in_macro_tokens_and_format_strings() {
    let mut counter = Counter(1);
    assert_eq!(block_on(counter.step()), "Counter(2) #2   #2 {self} 2");
    assert_eq!(block_on(counter.paths()), "4");
    assert_eq!(block_on(counter.traced()), "bump=3 7 3");
    assert_eq!(block_on(counter.checked()), "#3Counter(3)\n");
}

// ---- default methods whose receiver shares `Self`, called through `dyn`

#[pinlift]
trait Peek {
    fn value(&self) -> u8;

    async fn peek(self: Pin<&Self>) -> u8 {
        yield_now().await;
        self.value()
    }

    async fn shared(&self) -> u8 {
        self.value() + 1
    }

    async fn counted(self: &Arc<Self>) -> usize
    where
        Self: Sized,
    {
        yield_now().await;
        Arc::strong_count(self) + usize::from(self.value())
    }
}

struct Seven;

impl Peek for Seven {
    fn value(&self) -> u8 {
        7
    }
}

#[test]
fn receivers_that_share_self_get_sync() {
    let boxed: Pin<Box<dyn Peek + Sync>> = Box::pin(Seven);
    let fut = boxed.as_ref().peek();
    assert_send(&fut);
    assert_eq!(block_on(fut), 7);
    assert_eq!(block_on(boxed.as_ref().get_ref().shared()), 8);
    let arc = Arc::new(Seven);
    let fut = arc.counted();
    assert_send(&fut);
    assert_eq!(block_on(fut), 8);
}

// ---- parameter attributes reach the rebinding

#[pinlift]
trait Hints {
    async fn r(&self, hint: String, level: u8, extra: u8, kept: u8) -> u8;
    async fn tally(&self, pair: (u8, u8), _: String) -> u8;
}

struct Quiet;

#[pinlift]
impl Hints for Quiet {
    async fn r(
        &self,
        #[allow(unused_variables)] hint: String,
        #[allow(unused_variables)] level: u8,
        #[cfg_attr(all(), allow(unused_variables))] extra: u8,
        #[deny(unused_mut)] kept: u8,
    ) -> u8 {
        kept
    }

    async fn tally(&self, (mut a, b): (u8, u8), #[allow(unused_variables)] _: String) -> u8 {
        a += b;
        a
    }
}

#[test]
fn parameter_lint_attributes_hold_under_deny_warnings() {
    assert_eq!(block_on(Quiet.r(String::new(), 1, 2, 3)), 3);
    assert_eq!(block_on(Quiet.tally((1, 2), String::new())), 3);
}

// ---- lifetimes the user named like the generated ones

#[pinlift]
trait Named<'life1> {
    async fn f<'life0>(&self, x: &'life0 str, y: &str, z: &'life1 str) -> usize;
}

struct Lengths;

#[pinlift]
impl<'life1> Named<'life1> for Lengths {
    async fn f<'life0>(&self, x: &'life0 str, y: &str, z: &'life1 str) -> usize {
        x.len() + y.len() + z.len()
    }
}

#[test]
fn user_lifetimes_named_life_n_are_kept() {
    let named: &dyn Named<'_> = &Lengths;
    assert_eq!(block_on(named.f("a", "bb", "ccc")), 6);
}

// ---- a parameter named like a generated one

// A pattern argument is passed as `__argN`, N its position, a name the macro's own: the user's
// parameter of that name beside it is another binding.
#[pinlift]
trait Sum {
    async fn sum(&self, pair: (u8, u8), __arg1: u8) -> u8;
}

struct Adder;

#[pinlift]
impl Sum for Adder {
    async fn sum(&self, (a, b): (u8, u8), __arg1: u8) -> u8 {
        a + b + __arg1
    }
}

#[test]
fn a_parameter_named_like_a_positional_argument_is_its_own() {
    assert_eq!(block_on(Adder.sum((1, 2), 4)), 7);
}

// ---- unbound pattern parts live until the body ends, as in a native async fn

type Log = Arc<Mutex<Vec<String>>>;

struct Noisy(&'static str, Log);

impl Drop for Noisy {
    fn drop(&mut self) {
        self.1.lock().unwrap().push(format!("drop {}", self.0));
    }
}

struct Guarded {
    #[allow(dead_code)] // held for when it drops
    guard: Noisy,
    n: u8,
}

fn note(log: &Log, what: &str) {
    log.lock().unwrap().push(what.to_string());
}

#[pinlift]
trait Run {
    async fn run(
        &self,
        pair: (u8, Noisy),
        guarded: Guarded,
        whole: Noisy,
        rest: (Noisy, Noisy, u8),
        log: Log,
    );
}

macro_rules! forwarded_impl {
    ($ignored:pat) => {
        struct Forwarded;

        #[pinlift]
        impl Run for Forwarded {
            async fn run(
                &self,
                (id, $ignored): (u8, Noisy),
                Guarded { guard: _, n }: Guarded,
                _: Noisy,
                (first, ..): (Noisy, Noisy, u8),
                log: Log,
            ) {
                note(&log, &format!("body {id} {n} {}", first.0));
                yield_now().await;
                note(&log, "body end");
            }
        }
    };
}

struct Worker;

#[pinlift]
impl Run for Worker {
    async fn run(
        &self,
        (id, _): (u8, Noisy),
        Guarded { guard: _, n }: Guarded,
        _: Noisy,
        (first, ..): (Noisy, Noisy, u8),
        log: Log,
    ) {
        note(&log, &format!("body {id} {n} {}", first.0));
        yield_now().await;
        note(&log, "body end");
    }
}

forwarded_impl!(_);

async fn native(
    (id, _): (u8, Noisy),
    Guarded { guard: _, n }: Guarded,
    _: Noisy,
    (first, ..): (Noisy, Noisy, u8),
    log: Log,
) {
    note(&log, &format!("body {id} {n} {}", first.0));
    yield_now().await;
    note(&log, "body end");
}

fn drops_with(
    call: impl FnOnce((u8, Noisy), Guarded, Noisy, (Noisy, Noisy, u8), Log),
) -> Vec<String> {
    let log = Log::default();
    let noisy = |name| Noisy(name, log.clone());
    call(
        (1, noisy("pair")),
        Guarded { guard: noisy("guard"), n: 2 },
        noisy("whole"),
        (noisy("first"), noisy("second"), 3),
        log.clone(),
    );
    let out = log.lock().unwrap().clone();
    out
}

#[test]
fn unbound_pattern_parts_drop_when_the_body_ends() {
    let expected = drops_with(|a, b, c, d, log| block_on(native(a, b, c, d, log)));
    assert_eq!(expected[..2], ["body 1 2 first", "body end"]);
    let boxed = drops_with(|a, b, c, d, log| block_on(Worker.run(a, b, c, d, log)));
    assert_eq!(boxed, expected);
    let forwarded = drops_with(|a, b, c, d, log| block_on(Forwarded.run(a, b, c, d, log)));
    assert_eq!(forwarded, expected);
    let run: &dyn Run = &Worker;
    let by_object = drops_with(|a, b, c, d, log| block_on(run.run(a, b, c, d, log)));
    assert_eq!(by_object, expected);
}
