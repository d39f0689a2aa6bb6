// Traits and impls without `async fn` come out of the attribute exactly as they went in.

// The shapes' sizes are small binary fractions, exact in floating point.
#![allow(clippy::float_cmp)]

use pinlift::pinlift;
use std::fmt::Debug;

/// A shape: doc comments, a supertrait, an associated type, required, default and generic
/// methods, and a where clause all pass through.
#[pinlift]
pub trait Shape: Debug {
    type Unit: Copy + Into<f64>;

    /// Number of sides; a method rather than a const so that the trait stays object safe.
    fn corners(&self) -> u32;

    fn side(&self) -> Self::Unit;

    fn perimeter(&self) -> f64 {
        f64::from(self.corners()) * self.side().into()
    }

    fn scaled<F>(&self, factor: F) -> f64
    where
        F: Into<f64>,
        Self: Sized,
    {
        self.perimeter() * factor.into()
    }
}

#[derive(Debug)]
struct Square(u8);

#[pinlift]
impl Shape for Square {
    type Unit = u8;

    fn corners(&self) -> u32 {
        4
    }

    fn side(&self) -> u8 {
        self.0
    }
}

#[derive(Debug)]
struct Triangle;

#[pinlift]
impl Shape for Triangle {
    type Unit = f32;

    fn corners(&self) -> u32 {
        3
    }

    fn side(&self) -> f32 {
        0.5
    }

    // Overrides the default body.
    fn perimeter(&self) -> f64 {
        1.5
    }
}

#[test]
fn trait_members_behave_as_written() {
    assert_eq!(Square(2).perimeter(), 8.0);
    assert_eq!(Square(2).scaled(3u8), 24.0);
    assert_eq!(Triangle.perimeter(), 1.5);
    assert_eq!(Triangle.scaled(2.0f32), 3.0);
}

#[test]
fn trait_is_usable_as_a_trait_object() {
    let shapes: Vec<Box<dyn Shape<Unit = u8>>> = vec![Box::new(Square(1)), Box::new(Square(5))];
    let total: f64 = shapes.iter().map(|s| s.perimeter()).sum();
    assert_eq!(total, 24.0);
    assert_eq!(format!("{:?}", shapes[1]), "Square(5)");
}

mod restricted {
    use pinlift::pinlift;

    /// # Safety
    /// Implementors promise `raw` is never zero.
    #[pinlift(?Send)]
    pub(crate) unsafe trait NonZero {
        fn raw(&self) -> u32;
    }

    pub(crate) struct One;

    #[pinlift(?Send)]
    unsafe impl NonZero for One {
        fn raw(&self) -> u32 {
            1
        }
    }
}

#[test]
fn local_variant_passes_unsafe_and_restricted_traits_through() {
    use restricted::NonZero;
    let item: &dyn NonZero = &restricted::One;
    assert_eq!(item.raw(), 1);
}

/// A generic trait with a lifetime, implemented generically with a where clause.
#[pinlift]
trait Lookup<'a, K: ?Sized> {
    fn find(&self, key: &K) -> Option<&'a str>;
}

struct Table<'a>(&'a [(&'a str, &'a str)]);

#[pinlift]
impl<'a, K> Lookup<'a, K> for Table<'a>
where
    K: AsRef<str> + ?Sized,
{
    fn find(&self, key: &K) -> Option<&'a str> {
        self.0.iter().find(|(k, _)| *k == key.as_ref()).map(|(_, v)| *v)
    }
}

#[test]
fn generic_impl_with_where_clause_passes_through() {
    let table = Table(&[("a", "alpha"), ("b", "beta")]);
    let lookup: &dyn Lookup<'_, str> = &table;
    assert_eq!(lookup.find("b"), Some("beta"));
    assert_eq!(lookup.find("z"), None);
}

/// Macro invocations and raw identifiers are kept as they are.
#[pinlift]
trait Odd {
    fn r#match(&self) -> &'static str;
    fn count(&self) -> usize {
        vec![1, 2, 3].len()
    }
}

#[pinlift]
impl Odd for () {
    fn r#match(&self) -> &'static str {
        concat!("m", "atch")
    }
}

#[test]
fn raw_identifiers_and_macros_pass_through() {
    assert_eq!(().r#match(), "match");
    assert_eq!(().count(), 3);
    let object: Box<dyn Odd> = Box::new(());
    assert_eq!(object.r#match(), "match");
}

/// Associated consts with and without defaults, and a generic default method using them.
#[pinlift(?Send)]
trait Limits {
    const MAX: u32;
    const MIN: u32 = 0;

    fn clamp_to<T: Into<u32>>(value: T) -> u32 {
        value.into().clamp(Self::MIN, Self::MAX)
    }
}

struct Percent;

#[pinlift(?Send)]
impl Limits for Percent {
    const MAX: u32 = 100;
}

#[test]
fn associated_consts_pass_through() {
    assert_eq!(Percent::MAX, 100);
    assert_eq!(Percent::MIN, 0);
    assert_eq!(Percent::clamp_to(250u8), 100);
    assert_eq!(Percent::clamp_to(7u16), 7);
}
