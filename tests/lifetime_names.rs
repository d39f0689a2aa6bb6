// A trait method and its impl that name, elide, rename or reorder their lifetimes differently
// compile together, as they do without the attribute: every method lifetime the rewriting bounds
// is matched by position, so the position must not depend on how the lifetime is written.
// Each method of `Names` is one case: its signature in the trait against the one in the impl.

#![deny(warnings)]

mod common;

use common::block_on;
use pinlift::pinlift;
use std::borrow::Cow;
use std::fmt::Display;

#[pinlift]
trait Names {
    // Named in the trait, elided in the impl, and the reverse.
    async fn named_then_elided<'a>(&self, x: &'a str) -> usize;
    async fn elided_then_named(&self, x: &str) -> usize;
    // Declared in one order, used in the other.
    async fn declared_out_of_order<'a, 'b>(&self, x: &'b u8, y: &'a u8) -> u8;
    // Other names, declared in another order.
    async fn renamed<'a, 'b>(&'a self, x: &'b str, y: &'b str) -> usize;
    // The receiver named on one side only, and the result borrowing an argument.
    async fn receiver_named<'a>(&self, x: &'a str) -> &'a str;
    // `'_` in a path on one side, a name on the other.
    async fn in_paths<'a>(&self, x: Cow<'a, str>, y: &str) -> String;
    // Lifetimes that only bound trait objects.
    async fn object_bounds<'a, 'b>(
        &self,
        x: Box<dyn Display + Send + 'a>,
        y: Box<dyn Display + Send + 'b>,
    ) -> String;
    // Lifetimes the inputs do not use: in the result only, in a parameter's bound only.
    async fn unused_by_inputs<'r, 'a>(&self, x: &'a str) -> Cow<'r, str>;
    async fn in_bounds_only<'a, T: Into<Cow<'a, str>> + Send>(&self, x: &str, t: T) -> usize;
    // Lifetimes bounding each other, and type parameters after them.
    async fn outliving<'a: 'b, 'b>(&self, x: &'a u8, y: &'b u8) -> u8;
    async fn with_types<'a, T: Display + Sync>(&self, x: &'a T, y: &T) -> String;
}

struct Lengths;

#[pinlift]
impl Names for Lengths {
    async fn named_then_elided(&self, x: &str) -> usize {
        x.len()
    }

    async fn elided_then_named<'a>(&self, x: &'a str) -> usize {
        x.len()
    }

    async fn declared_out_of_order(&self, x: &u8, y: &u8) -> u8 {
        x - y
    }

    async fn renamed<'y, 'x>(&'x self, x: &'y str, y: &'y str) -> usize {
        x.len() * 10 + y.len()
    }

    async fn receiver_named<'s, 'a>(&'s self, x: &'a str) -> &'a str {
        x.split(' ').next().unwrap_or("")
    }

    async fn in_paths<'b>(&self, x: Cow<'_, str>, y: &'b str) -> String {
        format!("{x}{y}")
    }

    async fn object_bounds<'b, 'a>(
        &self,
        x: Box<dyn Display + Send + 'a>,
        y: Box<dyn Display + Send + 'b>,
    ) -> String {
        format!("{x}{y}")
    }

    async fn unused_by_inputs<'q>(&self, x: &str) -> Cow<'q, str> {
        Cow::Owned(x.to_uppercase())
    }

    async fn in_bounds_only<'b, U: Into<Cow<'b, str>> + Send>(&self, x: &'_ str, t: U) -> usize {
        x.len() + t.into().len()
    }

    async fn outliving<'p: 'q, 'q>(&self, x: &'p u8, y: &'q u8) -> u8 {
        x + y
    }

    async fn with_types<T: Display + Sync>(&self, x: &T, y: &T) -> String {
        format!("{x}{y}")
    }
}

#[test]
fn impls_compile_whichever_way_lifetimes_are_written() {
    let names = &Lengths;
    assert_eq!(block_on(names.named_then_elided("abc")), 3);
    assert_eq!(block_on(names.elided_then_named("ab")), 2);
    assert_eq!(block_on(names.declared_out_of_order(&9, &2)), 7);
    assert_eq!(block_on(names.renamed("abc", "de")), 32);
    assert_eq!(block_on(names.receiver_named("hello world")), "hello");
    assert_eq!(block_on(names.in_paths(Cow::Borrowed("a"), "b")), "ab");
    assert_eq!(block_on(names.object_bounds(Box::new(1), Box::new("x"))), "1x");
    assert_eq!(block_on(names.unused_by_inputs("up")), "UP");
    assert_eq!(block_on(names.in_bounds_only("ab", "cde")), 5);
    assert_eq!(block_on(names.outliving(&1, &2)), 3);
    assert_eq!(block_on(names.with_types(&1, &2)), "12");
}

// Lifetimes the user declares with the names the rewriting gives its own: the future's takes a
// free name.
#[pinlift]
trait LooksGenerated: Sync {
    async fn future_named<'pinlift>(&self, x: &'pinlift str) -> usize;
    async fn both_named<'pinlift, 'pinlift1, 'life0>(
        &'life0 self,
        x: &'pinlift str,
        y: &'pinlift1 str,
    ) -> usize;
    async fn in_result(&self) -> Box<dyn for<'pinlift> Fn(&'pinlift str) -> usize + Send>;
    async fn default_body<'pinlift>(&self, x: &'pinlift str) -> usize {
        x.len() + 100
    }
}

struct Borrowed<'pinlift>(&'pinlift str);

// The impl's lifetime is named `'pinlift` for the test's sake, not elided.
#[allow(clippy::elidable_lifetime_names)]
#[pinlift]
impl<'pinlift> LooksGenerated for Borrowed<'pinlift> {
    async fn future_named<'a>(&self, x: &'a str) -> usize {
        self.0.len() + x.len()
    }

    async fn both_named(&self, x: &str, y: &str) -> usize {
        self.0.len() * 100 + x.len() * 10 + y.len()
    }

    async fn in_result(&self) -> Box<dyn for<'a> Fn(&'a str) -> usize + Send> {
        Box::new(|s: &str| s.len())
    }
}

#[test]
fn lifetimes_named_like_generated_ones_keep_their_meaning() {
    let text = String::from("abcd");
    let borrowed = Borrowed(&text);
    let object: &dyn LooksGenerated = &borrowed;
    assert_eq!(block_on(object.future_named("ab")), 6);
    assert_eq!(block_on(object.both_named("ab", "c")), 421);
    assert_eq!(block_on(object.in_result())("xyz"), 3);
    assert_eq!(block_on(object.default_body("ab")), 102);
}
