// Traits and impls that macro_rules macros generate, through every kind of fragment the compiler
// forwards to the attribute (most arrive in invisible groups), compiled and run.

#![deny(warnings)]
// Before 1.81 the compiler warned of a `Self` bound on a method of a trait made into an object;
// later ones removed that lint and warn of its name instead.
#![allow(renamed_and_removed_lints)]
#![allow(where_clauses_object_safety)]

mod common;

use common::block_on;
use pinlift::pinlift;

pub trait Named {
    fn name(&self) -> String;
}

// A trait from its parts: attributes (`meta`), visibility, name, a lifetime parameter, a
// supertrait path, argument patterns and types, literals, a default body, and a whole member.
macro_rules! declare {
    (
        $(#[$meta:meta])* $vis:vis trait $name:ident<$lt:lifetime>: $sup:path;
        fn $data:ident(&$recv:ident) -> $data_ty:ty;
        $(#[$method_meta:meta])* async fn $find:ident(&$recv2:ident, $key:pat_param, $key_ty:ty) -> $ret:ty $find_body:block
        $member:item
    ) => {
        #[pinlift]
        $(#[$meta])*
        $vis trait $name<$lt>: $sup {
            fn $data(&$recv) -> $data_ty;
            $(#[$method_meta])*
            async fn $find(&$recv2, $key: $key_ty) -> $ret $find_body
            $member
        }
    };
}

declare! {
    /// Looks bytes up in the data it holds.
    #[allow(clippy::needless_lifetimes)]
    pub trait Lookup<'a>: Named;
    fn data(&self) -> &'a [u8];
    #[inline]
    async fn position(&self, wanted, u8) -> Option<usize> {
        let data = self.data();
        data.iter().position(|b| *b == wanted)
    }
    async fn described(&self) -> String {
        format!("{} holds {}", self.name(), self.data().len())
    }
}

struct Bytes<'a>(&'a [u8]);

impl Named for Bytes<'_> {
    fn name(&self) -> String {
        String::from("bytes")
    }
}

// An impl from its parts: the lifetime in the impl's generics, the trait's path, the self type,
// a statement, an expression, a token tree, a pattern and literals in a forwarded body, and whole
// `async fn` members.
macro_rules! implement {
    (
        impl<$lt:lifetime> $tr:path; $ty:ty;
        fn $data:ident(&$recv:ident) -> $data_ty:ty $data_body:block
        $($member:item)*
    ) => {
        #[pinlift]
        impl<$lt> $tr for $ty {
            fn $data(&$recv) -> $data_ty $data_body
            $($member)*
        }
    };
}

implement! {
    impl<'a> Lookup<'a>; Bytes<'a>;
    fn data(&self) -> &'a [u8] { self.0 }
}

// The body's pieces, each forwarded as its own fragment.
macro_rules! counting {
    ($ty:ty, $tr:path, $recv:ident, $step:ident, $s:stmt, $p:pat, $e:expr, $l:literal, $t:tt, $b:block) => {
        #[pinlift]
        impl $tr for $ty {
            async fn count(&mut $recv, $step: u32) -> u32 {
                // A forwarded statement is whole: a `;` after it would be one too many.
                $s
                let $p = $e;
                if $step == $l { $t } else $b
            }
        }
    };
}

#[pinlift]
pub trait Counter {
    async fn count(&mut self, step: u32) -> u32;
}

struct Tally(u32);

counting!(Tally, Counter, self, step, self.0 += 1, start, self.0 * 10, 0, 0, {
    start + step + self.0
});

// A whole method as an `$i:item`, and a `$v:vis` that is empty on an impl member.
macro_rules! with_member {
    ($ty:ty, $vis:vis, $member:item) => {
        #[pinlift]
        impl Greeter for $ty {
            $member
        }
        #[pinlift]
        impl Polite for $ty {
            $vis async fn thank(&self) -> &'static str {
                "thanks"
            }
        }
    };
}

#[pinlift]
pub trait Greeter {
    async fn greet(&self, who: &str) -> String;
}

#[pinlift]
pub trait Polite {
    async fn thank(&self) -> &'static str;
}

struct Host(&'static str);

with_member!(Host, , async fn greet(&self, who: &str) -> String { format!("{} greets {}", self.0, who) });

// A lifetime in a reference and a path as a bound, in a generic default method.
macro_rules! bounded {
    ($lt:lifetime, $bound:path, $value:ident) => {
        #[pinlift]
        pub trait Render<$lt> {
            async fn render<T: $bound + Sync>(&self, $value: &$lt T) -> String
            where
                Self: Sized,
            {
                format!("[{}]", $value)
            }
        }
    };
}

bounded!('v, std::fmt::Display, value);

// Patterns and types of arguments forwarded whole.
#[pinlift]
pub trait Sum {
    async fn sum(&self, n: u32, pair: (u32, u32)) -> u32;
}

macro_rules! arguments {
    ($recv:ident, $p:pat, $t:ty, $q:pat, $u:ty, $body:block) => {
        #[pinlift]
        impl Sum for Host {
            async fn sum(&$recv, $p: $t, $q: $u) -> u32 $body
        }
    };
}

arguments!(self, mut n, u32, (a, b), (u32, u32), {
    n += 1;
    n + a + b + u32::try_from(self.0.len()).unwrap_or(u32::MAX)
});

impl Render<'_> for Host {}

#[test]
fn a_generated_trait_and_impl_run() {
    let bytes = Bytes(&[3, 5, 8]);
    let lookup: &(dyn Lookup<'_> + Sync) = &bytes;
    assert_eq!(block_on(lookup.position(8)), Some(2));
    assert_eq!(block_on(lookup.position(4)), None);
    assert_eq!(block_on(lookup.described()), "bytes holds 3");
}

#[test]
fn forwarded_statements_expressions_and_blocks_use_the_receiver() {
    let mut tally = Tally(0);
    let counter: &mut dyn Counter = &mut tally;
    // `self.0 += 1` runs first, then `start` is `self.0 * 10`, and `{ self.0 }` is added.
    assert_eq!(block_on(counter.count(2)), 10 + 2 + 1);
    assert_eq!(block_on(counter.count(0)), 0);
    assert_eq!(tally.0, 2);
}

#[test]
fn whole_members_and_empty_visibilities_are_rewritten() {
    let host = Host("ann");
    let greeter: &dyn Greeter = &host;
    assert_eq!(block_on(greeter.greet("bo")), "ann greets bo");
    let polite: &dyn Polite = &host;
    assert_eq!(block_on(polite.thank()), "thanks");
}

#[test]
fn forwarded_argument_patterns_and_types_are_rebound() {
    let host = Host("dee");
    let sum: &dyn Sum = &host;
    assert_eq!(block_on(sum.sum(1, (2, 3))), 2 + 2 + 3 + 3);
}

#[test]
fn forwarded_lifetimes_and_bounds_reach_the_signature() {
    let host = Host("cy");
    assert_eq!(block_on(host.render(&7)), "[7]");
}
