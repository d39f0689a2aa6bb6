// The `#[pinlift]` attribute. This crate is only the bridge to the compiler: it hands the tokens
// to the C++ engine built by `build.rs` and turns the engine's answer back into tokens. It knows
// nothing of Rust syntax.

//! `#[pinlift]` lets a trait with `async fn` methods be used as a trait object (`Box<dyn Trait>`,
//! `Arc<dyn Trait>`, `&dyn Trait`). Written on the trait and on each of its impls, it rewrites
//! every `async fn` into an ordinary method that returns a boxed future,
//! `Pin<Box<dyn Future<Output = T> + Send + 'pinlift>>`; `#[pinlift(?Send)]` leaves out `Send`.
//!
//! ```toml
//! [dependencies]
//! pinlift = "0.1"
//! ```
//!
//! Building it needs a C++20 compiler besides Rust 1.63 or newer: g++ 11, clang++ 13 or newer
//! (the oldest releases proven), or MSVC (untested); `build.rs` runs it, respecting `CXX` and
//! `CXXFLAGS`.
//!
//! A complete program:
//!
//! ```
//! use pinlift::pinlift;
//! use std::collections::HashMap;
//!
//! #[pinlift]
//! trait Store: Send + Sync {
//!     async fn get(&self, key: &str) -> Option<String>;
//!     async fn put(&mut self, key: &str, value: String);
//!
//!     // Default methods are rewritten too.
//!     async fn get_or(&self, key: &str, fallback: &str) -> String {
//!         self.get(key).await.unwrap_or_else(|| fallback.to_string())
//!     }
//! }
//!
//! #[derive(Default)]
//! struct Memory(HashMap<String, String>);
//!
//! #[pinlift]
//! impl Store for Memory {
//!     async fn get(&self, key: &str) -> Option<String> {
//!         self.0.get(key).cloned()
//!     }
//!
//!     async fn put(&mut self, key: &str, value: String) {
//!         self.0.insert(key.to_string(), value);
//!     }
//! }
//!
//! fn main() {
//!     let mut store: Box<dyn Store> = Box::new(Memory::default());
//!     block_on(store.put("answer", "42".to_string()));
//!     assert_eq!(block_on(store.get_or("answer", "none")), "42");
//!     assert_eq!(block_on(store.get_or("question", "none")), "none");
//! }
//!
//! /// Runs a future to completion on this thread: it stands in for your runtime's executor
//! /// (`#[tokio::main]`, `futures::executor::block_on`, ...).
//! fn block_on<F: std::future::Future>(future: F) -> F::Output {
//!     use std::sync::Arc;
//!     use std::task::{Context, Poll, Wake, Waker};
//!     struct Unpark(std::thread::Thread);
//!     impl Wake for Unpark {
//!         fn wake(self: Arc<Self>) {
//!             self.0.unpark();
//!         }
//!     }
//!     let waker = Waker::from(Arc::new(Unpark(std::thread::current())));
//!     let mut cx = Context::from_waker(&waker);
//!     let mut future = Box::pin(future);
//!     loop {
//!         match future.as_mut().poll(&mut cx) {
//!             Poll::Ready(output) => return output,
//!             Poll::Pending => std::thread::park(),
//!         }
//!     }
//! }
//! ```
//!
//! `Send + Sync` on the trait lets `dyn Store` call the default method `get_or`, whose future
//! borrows `self` across threads.
//!
//! **What it costs.** Each call of a rewritten method allocates its future on the heap once, and
//! each poll of it is a dynamic call; nothing else is added at run time. The crate has no
//! dependencies; a clean build compiles its C++ engine once.
//!
//! **When to use it.** Since Rust 1.75 a trait may declare `async fn` without any attribute.
//! Those futures are not boxed (no allocation, static dispatch), but such a trait cannot be used
//! as `dyn Trait`. Where every caller knows the concrete type (generics, `impl Trait`), the
//! language's own form serves better; use `#[pinlift]` where implementations are chosen at run
//! time, or on compilers older than 1.75.
//!
//! The attribute's documentation, [`macro@pinlift`], shows what it writes and covers `?Send`, the
//! bounds that default methods put on `Self`, what still keeps a trait from being a trait
//! object, the compiler errors a user may meet and what to do about them, and how to see an
//! expansion.

#![doc(test(attr(deny(warnings), allow(dead_code))))]
// Cargo builds proc-macro crates unoptimised in debug profiles, so the bridge runs on users'
// machines at opt-level 0: plain `as` casts, comparisons and `match` cost no call where `From`,
// range helpers and combinators would.
#![allow(
    clippy::cast_lossless,
    clippy::cast_possible_truncation,
    clippy::manual_range_contains,
    clippy::single_match_else
)]

extern crate proc_macro;

/// The README's examples, run as doctests; the crate's page above says the same for rustdoc.
#[cfg(doctest)]
#[doc = include_str!("../README.md")]
struct ReadmeDoctests;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::fmt;
use std::panic::{self, AssertUnwindSafe};

extern "C" {
    // Declared in engine/include/pinlift/abi.h; never unwinds.
    fn pinlift_expand(
        request: *const u8,
        request_len: usize,
        out: *mut *mut u8,
        out_len: *mut usize,
    ) -> i32;
    fn pinlift_expand_method(
        request: *const u8,
        request_len: usize,
        out: *mut *mut u8,
        out_len: *mut usize,
    ) -> i32;
    fn pinlift_free(response: *mut u8, len: usize);
}

/// Rewrites the `async fn` methods of a trait or a trait impl into methods returning boxed futures.
///
/// Write `#[pinlift]` on the trait and on every impl of it, so that both sides agree on the
/// rewritten signatures. Methods that are not `async`, and every other item, are left as written.
///
/// # What it writes
///
/// ```
/// # struct English(String);
/// use pinlift::pinlift;
///
/// #[pinlift]
/// trait Greeter {
///     async fn name(&self) -> String;
/// }
///
/// #[pinlift]
/// impl Greeter for English {
///     async fn name(&self) -> String {
///         self.0.clone()
///     }
/// }
/// ```
///
/// becomes, as `pinlift-expand` prints it:
///
/// ```
/// # #![allow(unknown_lints, renamed_and_removed_lints)]
/// # struct English(String);
/// trait Greeter {
///     #[allow(elided_named_lifetimes, clippy::type_complexity, clippy::type_repetition_in_bounds)]
///     fn name<'life0, 'pinlift>(&'life0 self) -> ::core::pin::Pin<Box<dyn ::core::future::Future<Output = String> + ::core::marker::Send + 'pinlift>> where 'life0: 'pinlift, Self: 'pinlift;
/// }
/// impl Greeter for English {
///     #[allow(elided_named_lifetimes, clippy::async_yields_async, clippy::diverging_sub_expression, clippy::let_unit_value, clippy::needless_arbitrary_self_type, clippy::no_effect_underscore_binding, clippy::shadow_same, clippy::type_complexity, clippy::type_repetition_in_bounds, clippy::used_underscore_binding)]
///     fn name<'life0, 'pinlift>(&'life0 self) -> ::core::pin::Pin<Box<dyn ::core::future::Future<Output = String> + ::core::marker::Send + 'pinlift>> where 'life0: 'pinlift, Self: 'pinlift {
///         Box::pin(async move {
///             if let ::core::option::Option::Some(__ret) = ::core::option::Option::None::<String> {
///                 #[allow(unreachable_code)]
///                 return __ret;
///             }
///             let _ = &self;
///             let __ret: String = {
///                 self.0.clone()
///             };
///             #[allow(unreachable_code)]
///             __ret
///         })
///     }
/// }
/// ```
///
/// Every elided lifetime of the signature gets a name (`'life0`, ...) and, with `Self` and the
/// method's type parameters, must outlive `'pinlift`, the lifetime of the returned future; those
/// inside a callback's `Fn(..)` or `fn(..)` type are left alone, as they belong to the
/// callback, which accepts any lifetime there. The method's lifetimes, named or not, are
/// declared in the order in which the arguments first use them, so that a trait and an impl
/// that name them differently still agree. The
/// body runs inside `async move`, which owns the receiver from its first statement on, so that
/// it lives until the body ends as in a native `async fn`, and the body reads `self` as written.
/// Every argument moves in under its own name: a pattern that binds all of its value stays in
/// the signature and its bindings move in, any other is `__argN` there and destructured
/// inside, so that what it leaves unbound lives until the body ends too. `__argN` and `__ret`
/// never meet a local name of yours (a parameter may be called `__arg1`), but the language gives
/// items no such hygiene: a constant, static or unit struct named `__argN` or `__ret` in scope
/// would be read as a pattern there, so leave those names to the attribute. The unused `if let`
/// fixes the future's output type to the written return type, so a type error points at the
/// body's own expression. The `allow` lists silence lints that the rewritten shape would trip
/// in users' crates, but those the method, trait or impl `#[expect(..)]`s, which your own code
/// must still meet.
///
/// A future called for and never awaited is warned of once: "unused pinned boxed `Future` trait
/// object that must be used", with the note "futures do nothing unless you `.await` or poll
/// them". Compilers older than 1.76 do not warn of that type; for them (the build asks the
/// compiler) each method of the trait carries
/// ``#[must_use = "futures do nothing unless you `.await` or poll them"]`` instead, to the same
/// effect. Some releases before 1.76 follow that warning with a help to write `let _ = ...`: do
/// not, it drops the future unrun; write `.await`.
///
/// A callback keeps its own lifetimes, so a body may pass it a borrow of a local:
///
/// ```
/// use pinlift::pinlift;
///
/// #[pinlift]
/// trait Visit {
///     async fn visit(&self, f: &(dyn Fn(&str) -> usize + Sync)) -> usize;
/// }
///
/// struct Named;
///
/// #[pinlift]
/// impl Visit for Named {
///     async fn visit(&self, f: &(dyn Fn(&str) -> usize + Sync)) -> usize {
///         let name = String::from("local");
///         f(&name)
///     }
/// }
/// ```
///
/// # Seeing an expansion
///
/// The compiler prints a crate with every macro expanded, in your own project, with nothing
/// else to install:
///
/// ```text
/// cargo +nightly rustc -- -Zunpretty=expanded                  # on a nightly toolchain
/// RUSTC_BOOTSTRAP=1 cargo rustc -- -Zunpretty=expanded          # on a stable one
/// ```
///
/// with `--lib`, `--bin NAME`, `--example NAME` or `--test NAME` after `rustc` to choose the
/// target. `RUSTC_BOOTSTRAP=1` lets that one command take the unstable flag; set it for nothing
/// else. An editor with rust-analyzer shows one item's expansion: "Expand macro recursively"
/// with the cursor on the attribute. From a checkout of pinlift's repository,
/// `pinlift-expand FILE` prints one file with its `#[pinlift]` items replaced by what the
/// attribute writes and every other line as written (its `CONTRIBUTING.md` says how to build it).
///
/// # In your documentation, and what a change breaks
///
/// Rustdoc documents the rewritten trait, as its implementors must write it: no `async`, the
/// lifetimes named, the boxed future returned. For `async fn get(&self, key: &str) ->
/// Option<String>` in a `#[pinlift]` trait it shows
///
/// ```text
/// fn get<'life0, 'life1, 'pinlift>(
///     &'life0 self,
///     key: &'life1 str,
/// ) -> Pin<Box<dyn Future<Output = Option<String>> + Send + 'pinlift>>
///    where Self: 'pinlift,
///          'life0: 'pinlift,
///          'life1: 'pinlift;
/// ```
///
/// Callers use it as they would an `async fn` (`store.get("k").await`). Say in the trait's
/// documentation that it is written with `#[pinlift]`, so that implementors write the attribute
/// too. That signature is the trait's public API: implementors in other crates, with the
/// attribute or without it, must write it exactly, so a change to it breaks them. Under the
/// attribute these changes of a public trait are breaking, besides those that are for any trait
/// (a new required method, a new supertrait):
///
/// - switching between `#[pinlift]` and `#[pinlift(?Send)]` (the futures' `Send` bound comes and
///   goes; callers that send the futures across threads break too);
/// - merging lifetimes (`(x: &u8, y: &u8)` to `<'a>(x: &'a u8, y: &'a u8)`), which callers do
///   not notice: without the attribute an impl may stay more general than its trait, but under
///   it each lifetime is a parameter of the method, and every implementation must declare as
///   many, in the same order. Naming a lifetime that was elided, or the reverse (`x: &str` to
///   `<'a>(x: &'a str)`), breaks nothing: the parameter keeps its place, under another name;
/// - turning an `async fn` into a native one (`async fn` in a trait without the attribute,
///   `-> impl Future`), or the other way: the return type changes, and the trait stops being
///   usable as `dyn Trait`.
///
/// These are not breaking: a new `async fn` with a default body (a minor change, as for any
/// default method), changes inside default bodies and impls, and writing a method by hand with
/// exactly the signature the attribute writes in place of an `async fn` (below).
///
/// # Implementing a trait without the attribute
///
/// A crate that cannot use the macro implements a pinlift trait by writing the rewritten
/// signature out: the same lifetime parameters in the same order (under any names), the same
/// `where` clause, and a body that returns the boxed future:
///
/// ```
/// use pinlift::pinlift;
/// use std::future::Future;
/// use std::pin::Pin;
///
/// #[pinlift]
/// pub trait Store: Send + Sync {
///     async fn get(&self, key: &str) -> Option<String>;
/// }
///
/// struct Fixed(String);
///
/// impl Store for Fixed {
///     fn get<'life0, 'life1, 'pinlift>(
///         &'life0 self,
///         key: &'life1 str,
///     ) -> Pin<Box<dyn Future<Output = Option<String>> + Send + 'pinlift>>
///     where
///         'life0: 'pinlift,
///         'life1: 'pinlift,
///         Self: 'pinlift,
///     {
///         Box::pin(async move { (key == "answer").then(|| self.0.clone()) })
///     }
/// }
///
/// let store: Box<dyn Store> = Box::new(Fixed("42".to_string()));
/// let _answer = store.get("answer");
/// ```
///
/// The lifetime parameters come in the order in which the arguments first use them, `&self`'s
/// first, whether the trait names them or elides them; then those the arguments do not use (in
/// the return type or in bounds only) in their written order, and `'pinlift` last (`'pinlift1`,
/// or the next free name, where the method or its item declares a lifetime `'pinlift`). Type
/// and const parameters follow the lifetimes, as written. `#[pinlift(?Send)]` leaves `+ Send`
/// out of the return type. `Pin<Box<...>>` is the standard library's, so such an impl needs no
/// dependency on pinlift beyond the trait's crate.
///
/// # `#[pinlift(?Send)]`
///
/// The futures are `Send` by default, which most multi-threaded executors need. A future that
/// holds an `Rc`, a `RefCell` borrow or another `!Send` value across an `.await` cannot be, and
/// neither can one of a trait whose implementations are not `Send`. `#[pinlift(?Send)]` leaves
/// the bound out (`Pin<Box<dyn Future<Output = T> + 'pinlift>>`) and adds no `Send`/`Sync`
/// bounds to default methods; use it on the trait and on all its impls, for single-threaded
/// executors.
///
/// ```
/// use pinlift::pinlift;
/// use std::rc::Rc;
///
/// #[pinlift(?Send)]
/// trait Counter {
///     async fn count(&self) -> usize;
/// }
///
/// struct Local;
///
/// #[pinlift(?Send)]
/// impl Counter for Local {
///     async fn count(&self) -> usize {
///         let shared = Rc::new(1);
///         std::future::ready(()).await;
///         *shared
///     }
/// }
/// ```
///
/// # Default methods and bounds on `Self`
///
/// A default method's future holds its receiver, and is only `Send` if that receiver is. The
/// attribute therefore adds to the method's `where` clause what the receiver needs: a shared
/// reference to `Self` needs `Self: Sync`, a unique reference or an owned `Self` needs
/// `Self: Send`, an `Arc<Self>` both, looking through `Pin<..>`, `Box<..>` and `&`:
///
/// | receiver | bound added |
/// |---|---|
/// | `&self`, `self: Pin<&Self>` | `Self: Sync` |
/// | `self`, `&mut self`, `self: Box<Self>`, `self: Pin<&mut Self>` | `Self: Send` |
/// | `self: Arc<Self>`, `self: &Arc<Self>` | `Self: Sync + Send` |
///
/// A bound that the trait's supertraits already name is left out: with `trait Store: Sync`,
/// `&self` methods get none. Required methods and methods in impls get none; the impl's own
/// futures must be `Send` when they are built. Under `?Send` nothing is added.
///
/// A default method with such a bound cannot be called on a `dyn Trait` that lacks it: name the
/// auto traits among the supertraits (`trait Store: Send + Sync`), or use `dyn Trait + Sync`.
/// (Older compilers, 1.63 among them, also warn `where_clauses_object_safety` about the bound
/// when the trait is used as `dyn Trait`; the supertraits avoid that too.)
///
/// # Other attributes on a method
///
/// Another macro's attribute on an `async fn` of the trait or impl, such as a tracing attribute,
/// reads the method as you wrote it: `async fn`, with its argument patterns (`_: Ctx`, `(x, _)`,
/// `Point { x, .. }`) as written. `#[pinlift]` leaves such a method for a hidden helper attribute
/// of its own, which the compiler runs after the method's other attributes and which rewrites
/// what they made of it, with the unbound parts of its patterns still living until the body
/// ends. The helper is `#[pinlift]` again, written as the trait's or impl's attribute was
/// (`#[pinlift]`, `#[pl::pinlift]`), so a crate that renames pinlift in `Cargo.toml`
/// (`pl = { package = "pinlift", .. }`) needs nothing more. Compilers before 1.66 give a macro
/// no way to read how its attribute was written; there the helper is `::pinlift::__method`, and
/// a crate that renames pinlift declares `extern crate pl as pinlift;` at its root.
/// The compiler's own attributes (`doc`, `cfg`, `inline`, lint levels, `must_use`,
/// `rustfmt::skip`, ...) change nothing: their methods are rewritten at once.
///
/// # Inside `macro_rules!`
///
/// A trait or an impl that a `macro_rules!` macro writes expands like one written by hand, with
/// the macro's fragments (`$name:ident`, `$t:ty`, `$body:block`, `$(#[$m:meta])*`, ...)
/// wherever their contents may stand:
///
/// ```
/// use pinlift::pinlift;
///
/// #[pinlift]
/// trait Source {
///     async fn value(&self) -> u32;
/// }
///
/// macro_rules! source {
///     ($(#[$meta:meta])* $name:ident, $t:ty, $body:block) => {
///         $(#[$meta])*
///         struct $name;
///
///         #[pinlift]
///         impl Source for $name {
///             async fn value(&self) -> $t $body
///         }
///     };
/// }
///
/// source!(#[derive(Clone)] Seven, u32, { 7 });
/// let _sources: Vec<Box<dyn Source>> = vec![Box::new(Seven)];
/// ```
///
/// # What still keeps a trait from being a trait object
///
/// The attribute removes the obstacle of `async fn`; the language's other rules stay. A method
/// with type parameters, with `impl Trait` arguments (which are type parameters), or without a
/// receiver needs `where Self: Sized`, and is then not callable on `dyn Trait`:
///
/// ```
/// use pinlift::pinlift;
///
/// #[pinlift]
/// trait Sink: Sync {
///     async fn write(&self, bytes: Vec<u8>) -> usize;
///
///     async fn write_all<I: IntoIterator<Item = u8> + Send>(&self, items: I) -> usize
///     where
///         Self: Sized,
///     {
///         let bytes = items.into_iter().collect();
///         self.write(bytes).await
///     }
/// }
///
/// fn object(_: &dyn Sink) {}
/// ```
///
/// Without `where Self: Sized` the trait is not dyn compatible:
///
/// ```text
/// error[E0038]: the trait `Sink` is not dyn compatible
///    | fn object(_: &dyn Sink) {}
///    |               ^^^^^^^^ `Sink` is not dyn compatible
/// ...
///    |     async fn write_all<I: IntoIterator<Item = u8> + Send>(&self, items: I) -> usize
///    |              ^^^^^^^^^ ...because method `write_all` has generic type parameters
/// ```
///
/// # Cost
///
/// Each call of a rewritten method allocates its future on the heap once, with `Box::pin`, and
/// each poll of it is a dynamic call; the arguments are moved into that allocation. Nothing
/// else is added at run time. For a method called in a hot loop, or one whose work is smaller
/// than an allocation, that cost may matter.
///
/// # When the language's own `async fn` in traits serves better
///
/// Since Rust 1.75 a trait may declare `async fn` without any attribute. Its futures are not
/// boxed (no allocation, static dispatch, inlining), but such a trait cannot be used as
/// `dyn Trait`, and to promise `Send` futures its methods are written as
/// `fn name(..) -> impl Future<Output = T> + Send`. Where every caller knows the
/// concrete type (generics, `impl Trait`), prefer the language's form; use `#[pinlift]` where
/// implementations are chosen at run time (`Box<dyn Trait>`, `Arc<dyn Trait>`, plugin lists),
/// or on compilers older than 1.75.
///
/// # `Send` on some targets only
///
/// Where futures need not be `Send` on one target (a single-threaded `wasm32` executor, say) but
/// must be on the others, choose the argument with `cfg_attr`, alike on the trait and every impl:
///
/// ```
/// use pinlift::pinlift;
///
/// #[cfg_attr(target_family = "wasm", pinlift(?Send))]
/// #[cfg_attr(not(target_family = "wasm"), pinlift)]
/// trait Clock {
///     async fn now(&self) -> u64;
/// }
///
/// struct Fixed;
///
/// #[cfg_attr(target_family = "wasm", pinlift(?Send))]
/// #[cfg_attr(not(target_family = "wasm"), pinlift)]
/// impl Clock for Fixed {
///     async fn now(&self) -> u64 {
///         7
///     }
/// }
/// ```
///
/// # Errors you may meet, and what to do
///
/// **The attribute on one side only.** Each side is rewritten on its own, and the macro cannot
/// see the other: with the attribute on the trait but not on an impl, or the reverse, the two
/// signatures no longer agree.
///
/// ```compile_fail
/// use pinlift::pinlift;
///
/// #[pinlift]
/// trait Store {
///     async fn get(&self) -> u8;
/// }
///
/// struct Memory;
///
/// impl Store for Memory {
///     async fn get(&self) -> u8 {
///         1
///     }
/// }
/// ```
///
/// ```text
/// error[E0195]: lifetime parameters or bounds on method `get` do not match the trait declaration
/// ```
///
/// with labels on both methods' signatures ("this bound might be missing in the impl"). Write
/// the attribute, with the same argument, on the trait and on every impl of it. (Compilers older
/// than 1.75 refuse the plain side's `async fn` instead, with E0706.)
///
/// **An impl method whose return type is not the trait's.** Both sides return boxed futures,
/// and their output types differ:
///
/// ```compile_fail,E0053
/// use pinlift::pinlift;
///
/// #[pinlift]
/// trait Named {
///     async fn name(&self) -> String;
/// }
///
/// struct Count;
///
/// #[pinlift]
/// impl Named for Count {
///     async fn name(&self) -> usize {
///         3
///     }
/// }
/// ```
///
/// ```text
/// error[E0053]: method `name` has an incompatible type for trait
/// ```
///
/// Make the written return types agree (here `-> String`). Do not take the compiler's suggested
/// fix: it writes out the whole boxed future type where only its `Output` differs.
///
/// **A borrow returned from an argument other than `self`.** As in any method, a lifetime left
/// out of the return type is `self`'s. The attribute names every lifetime left out of the
/// arguments, in order: `&self` is `'life0`, the next reference `'life1`, and so on. The compiler
/// uses those names:
///
/// ```compile_fail
/// use pinlift::pinlift;
///
/// #[pinlift]
/// trait Words {
///     async fn first_word(&self, text: &str) -> &str;
/// }
///
/// struct Plain;
///
/// #[pinlift]
/// impl Words for Plain {
///     async fn first_word(&self, text: &str) -> &str {
///         text.split(' ').next().unwrap_or("")
///     }
/// }
/// ```
///
/// ```text
/// error: lifetime may not live long enough
///    |     async fn first_word(&self, text: &str) -> &str {
///    |     ^^^^^               -            - lifetime `'life1` defined here
///    |     |                   |
///    |     |                   lifetime `'life0` defined here
///    |     method was supposed to return data with lifetime `'life0` but it is returning data with lifetime `'life1`
///    = help: consider adding the following bound: `'life1: 'life0`
/// help: consider reusing a named lifetime parameter and update trait if needed
///    |     async fn first_word(&self, text: &str) -> &'life0 str {
/// ```
///
/// Here `'life1` is `text`'s lifetime and `'life0` is `self`'s. Take neither help: the names are
/// the attribute's, and `-> &'life0 str` only says what the return type said already (the same
/// error follows, as "`'life1` must outlive `'life0`"). Name the lifetime as without the
/// attribute, alike in the trait and in every impl:
///
/// ```
/// use pinlift::pinlift;
///
/// #[pinlift]
/// trait Words {
///     async fn first_word<'a>(&self, text: &'a str) -> &'a str;
/// }
///
/// struct Plain;
///
/// #[pinlift]
/// impl Words for Plain {
///     async fn first_word<'a>(&self, text: &'a str) -> &'a str {
///         text.split(' ').next().unwrap_or("")
///     }
/// }
/// ```
///
/// An impl may give the lifetime another name than the trait does, and leave it elided where its
/// own code does not need the name, as without the attribute: the rewritten method's lifetimes
/// take the order in which the arguments first use them, so the two signatures match whatever
/// names they give.
///
/// **A forgotten `.await`.** A rewritten method returns its future without running any of it.
/// Called as a statement, it is warned of as unused ("futures do nothing unless you `.await` or
/// poll them", see above). Where a value is expected, the types disagree:
///
/// ```compile_fail,E0308
/// use pinlift::pinlift;
///
/// #[pinlift]
/// trait Store {
///     async fn get(&self, key: &str) -> Option<String>;
/// }
///
/// async fn show(store: &dyn Store) {
///     let value: Option<String> = store.get("k");
///     println!("{value:?}");
/// }
/// ```
///
/// ```text
/// error[E0308]: mismatched types
///    |     let value: Option<String> = store.get("k");
///    |                --------------   ^^^^^^^^^^^^^^ expected `Option<String>`, found `Pin<Box<...>>`
///    = note: expected enum `Option<String>`
///               found struct `Pin<Box<dyn Future<Output = Option<String>> + Send>>`
/// ```
///
/// A `Pin<Box<dyn Future<Output = T>>>` where a `T` was expected is a missing `.await`:
/// `store.get("k").await`. Outside an `async` block or function, hand the future to your
/// runtime's executor (`block_on(store.get("k"))`). A method of the output called on the future
/// is missing the same way, "no method named `unwrap` found for struct `Pin<Box<dyn Future<..>>>`";
/// for `?` on it the compiler itself suggests the `.await`.
///
/// **A `!Send` value held across `.await`.** Under `#[pinlift]` the body's future must be
/// `Send`:
///
/// ```compile_fail
/// use pinlift::pinlift;
/// use std::rc::Rc;
///
/// #[pinlift]
/// trait Counter {
///     async fn count(&self) -> usize;
/// }
///
/// struct Local;
///
/// #[pinlift]
/// impl Counter for Local {
///     async fn count(&self) -> usize {
///         let shared = Rc::new(1);
///         std::future::ready(()).await;
///         *shared
///     }
/// }
/// ```
///
/// ```text
/// error: future cannot be sent between threads safely
///    = help: within `{async block@...}`, the trait `Send` is not implemented for `Rc<usize>`
/// note: future is not `Send` as this value is used across an await
/// ```
///
/// The note names the value and the `.await`. Drop the value before the `.await` (end its
/// scope), replace it by a `Send` type (`Arc`, `Mutex`), or use `#[pinlift(?Send)]`.
///
/// **`dyn Trait` is not `Sync` when calling a default method.** The method's `Self: Sync`
/// bound (see above) is not met by a bare `dyn Trait`:
///
/// ```compile_fail,E0277
/// use pinlift::pinlift;
///
/// #[pinlift]
/// trait Greeter {
///     async fn name(&self) -> String;
///
///     async fn greet(&self) -> String {
///         format!("hello, {}", self.name().await)
///     }
/// }
///
/// async fn run(greeter: &dyn Greeter) -> String {
///     greeter.greet().await
/// }
/// ```
///
/// ```text
/// error[E0277]: `dyn Greeter` cannot be shared between threads safely
///    |     greeter.greet().await
///    |             ^^^^^ `dyn Greeter` cannot be shared between threads safely
/// note: required by a bound in `Greeter::greet`
/// ```
///
/// Write `trait Greeter: Sync` (`Send + Sync` when methods take `&mut self` or `self`), or take
/// `&(dyn Greeter + Sync)`.
///
/// **A type parameter that does not outlive `'pinlift`.** A future that holds a value of a type
/// parameter `T` needs `T: 'pinlift`, which no bound promises:
///
/// ```compile_fail,E0309
/// use pinlift::pinlift;
///
/// #[pinlift]
/// trait Handler<T> {
///     async fn handle(&self, value: T) -> usize;
/// }
///
/// struct Len;
///
/// #[pinlift]
/// impl<T: AsRef<str> + Send> Handler<T> for Len {
///     async fn handle(&self, value: T) -> usize {
///         value.as_ref().len()
///     }
/// }
/// ```
///
/// ```text
/// error[E0309]: the parameter type `T` may not live long enough
/// ```
///
/// Follow the compiler's help, which inserts `, T: 'pinlift` after the method's signature:
/// `'pinlift` is the lifetime of the method's future, and the method's `where` clause may name
/// it. Write `where T: 'pinlift` on the method (or add `T: 'pinlift` to its `where` clause) in
/// the trait and in every impl, a default method alike; the trait is still usable as
/// `dyn Handler<String>`:
///
/// ```
/// use pinlift::pinlift;
///
/// #[pinlift]
/// trait Handler<T>: Sync {
///     async fn handle(&self, value: T) -> usize
///     where
///         T: 'pinlift;
///
///     async fn handle_twice(&self, value: T) -> usize
///     where
///         T: Clone + Send + 'pinlift,
///     {
///         let copy = value.clone();
///         self.handle(copy).await + self.handle(value).await
///     }
/// }
///
/// struct Len;
///
/// #[pinlift]
/// impl<T: AsRef<str> + Send> Handler<T> for Len {
///     async fn handle(&self, value: T) -> usize
///     where
///         T: 'pinlift,
///     {
///         value.as_ref().len()
///     }
/// }
///
/// let handler: Box<dyn Handler<String>> = Box::new(Len);
/// let _future = handler.handle_twice("abc".to_string());
/// ```
///
/// Where values of `T` never borrow, a `'static` bound on the parameter serves too
/// (`trait Handler<T: 'static>`, or `impl<T: AsRef<str> + Send + 'static>`).
///
/// **`#![no_std]` with `alloc`.** The expansion names `Box` as the standard prelude does, and the
/// prelude of a `no_std` crate has none: bring `alloc`'s into scope where the attribute is used.
///
/// ```
/// #![no_std]
/// extern crate alloc;
/// # extern crate std; // links this test's program; a no_std library needs no such line
///
/// use alloc::boxed::Box;
/// use pinlift::pinlift;
///
/// #[pinlift]
/// pub trait Sensor {
///     async fn read(&self) -> u16;
/// }
/// # fn main() {}
/// ```
///
/// Without the `use`, every rewritten method fails with E0412 (cannot find type `Box`):
///
/// ```compile_fail,E0412
/// #![no_std]
/// # extern crate std;
/// use pinlift::pinlift;
///
/// #[pinlift]
/// pub trait Sensor {
///     async fn read(&self) -> u16;
/// }
/// # fn main() {}
/// ```
///
/// **A type of your own called `Box`.** For the same reason a struct, an enum or an import named
/// `Box` where the attribute is used takes the place of the standard one, and the expansion fails,
/// here with E0107 (the struct takes no generic argument):
///
/// ```compile_fail,E0107
/// use pinlift::pinlift;
///
/// struct Box;
///
/// #[pinlift]
/// trait Shapes {
///     async fn count(&self) -> usize;
/// }
/// ```
///
/// Rename yours where the trait and its impls are written (`use shapes::Box as Cuboid;`), or
/// write them in a module where `Box` is the prelude's.
///
/// **A crate-level `#![forbid(..)]` of a lint the expansion allows.** The methods it writes allow
/// the lints their shape would trip in users' crates: `unreachable_code` in bodies, and those of
/// the `allow` lists above. `forbid` lets no inner `allow` through: for one lint that is error
/// E0453 at the attribute, for a group (`warnings`, `clippy::all`, `clippy::pedantic`) the
/// future-incompatibility warning `forbidden_lint_groups`.
///
/// ```compile_fail,E0453
/// #![forbid(unreachable_code)]
/// use pinlift::pinlift;
///
/// #[pinlift]
/// trait Store {
///     async fn get(&self) -> u8 {
///         1
///     }
/// }
/// ```
///
/// `#![deny(..)]` reports the same lints in your own code and lets the expansion's `allow`
/// stand:
///
/// ```
/// #![deny(unreachable_code, warnings)]
/// use pinlift::pinlift;
///
/// #[pinlift]
/// trait Store {
///     async fn get(&self) -> u8 {
///         1
///     }
/// }
/// ```
///
/// # Misuse
///
/// The attribute takes no argument but `?Send`, and applies to a trait or a trait impl only. A
/// wrong argument and an inherent impl are reported at the attribute; an item that is neither
/// a trait nor an impl at its first token that cannot begin one (`struct`, `enum`, `fn`, ...):
///
/// ```compile_fail
/// #[pinlift::pinlift(Send)] // error: expected #[pinlift] or #[pinlift(?Send)]
/// trait Store {
///     async fn get(&self) -> u8;
/// }
/// ```
///
/// ```compile_fail
/// struct Memory;
///
/// #[pinlift::pinlift] // error: expected a trait impl
/// impl Memory {
///     async fn get(&self) -> u8 {
///         1
///     }
/// }
/// ```
///
/// ```compile_fail
/// #[pinlift::pinlift]
/// struct Memory; // error at `struct`: expected one of: `unsafe`, `pub`, `trait`, `impl`
/// ```
#[proc_macro_attribute]
pub fn pinlift(args: TokenStream, item: TokenStream) -> TokenStream {
    expand_with(pinlift_expand, args, item, invoked_as())
}

/// The rewrite of a method that carries another macro's attribute. `#[pinlift]` leaves such a
/// method as written, for that macro to read, and puts this attribute after the method's own
/// where the compiler does not say how `#[pinlift]` was written (else it puts `#[pinlift]`
/// itself there, so written, with a marker); it rewrites the method once the others have
/// expanded. Not for use by hand.
#[doc(hidden)]
#[proc_macro_attribute]
pub fn __method(args: TokenStream, item: TokenStream) -> TokenStream {
    expand_with(pinlift_expand_method, args, item, None)
}

/// The path this attribute was written with (`pinlift`, `pl::pinlift`), from its source text: a
/// method that another macro's attribute reads first is rewritten by this attribute again,
/// reached the same way, so a crate that renames pinlift needs nothing more. None where the
/// compiler gives no text (before 1.66, or for tokens a macro made) or the text is no plain path.
#[cfg(pinlift_source_text)]
#[allow(clippy::incompatible_msrv)] // compiled only where build.rs found the compiler has it
fn invoked_as() -> Option<TokenStream> {
    let text = Span::call_site().source_text()?;
    attribute_path(&text)?.parse().ok()
}

#[cfg(not(pinlift_source_text))]
fn invoked_as() -> Option<TokenStream> {
    None
}

/// The path of `#[PATH]` or `#[PATH(..)]`, or of `PATH(..)` (what `cfg_attr(.., PATH(..))`
/// gives), when it is identifiers and `::` only.
#[cfg_attr(not(pinlift_source_text), allow(dead_code))]
fn attribute_path(text: &str) -> Option<&str> {
    let mut rest = text.trim();
    if let Some(after) = rest.strip_prefix('#') {
        rest = after.trim_start().strip_prefix('[')?;
    }
    let path = rest[..rest.find(['(', ']']).unwrap_or(rest.len())].trim();
    let mut segments = path.split("::").map(str::trim);
    if path.starts_with("::") {
        segments.next();
    }
    let plain = segments.all(|segment| {
        let name = segment.strip_prefix("r#").unwrap_or(segment);
        let mut chars = name.chars();
        matches!(chars.next(), Some(c) if c == '_' || c.is_ascii_alphabetic())
            && chars.all(|c| c == '_' || c.is_ascii_alphanumeric())
    });
    if plain {
        Some(path)
    } else {
        None
    }
}

/// An engine entry of the C ABI: request in, response out.
type Entry = unsafe extern "C" fn(*const u8, usize, *mut *mut u8, *mut usize) -> i32;

fn expand_with(
    entry: Entry,
    args: TokenStream,
    item: TokenStream,
    invoked_as: Option<TokenStream>,
) -> TokenStream {
    // A panic here would be a bug in the bridge; the user still gets one clean diagnostic.
    match panic::catch_unwind(AssertUnwindSafe(|| expand(entry, args, item, invoked_as))) {
        Ok(Ok(output)) => output,
        _ => internal_failure(),
    }
}

/// Why the bridge gave up; the user only ever sees `internal_failure()`.
struct Failure;

fn expand(
    entry: Entry,
    args: TokenStream,
    item: TokenStream,
    invoked_as: Option<TokenStream>,
) -> Result<TokenStream, Failure> {
    let mut encoder = Encoder::default();
    encoder.stream(args);
    encoder.stream(item);
    encoder.stream(invoked_as.unwrap_or_default());
    let response = Response::new(entry, encoder.bytes.written())?;
    Decoder::new(response.bytes(), &encoder.inputs).response()
}

/// The engine's answer to one request, in the engine's buffer, freed when dropped (also when
/// decoding it panics).
struct Response {
    ptr: *mut u8,
    len: usize,
}

impl Response {
    fn new(entry: Entry, request: &[u8]) -> Result<Response, Failure> {
        let mut ptr: *mut u8 = std::ptr::null_mut();
        let mut len: usize = 0;
        // SAFETY: the request buffer is valid for its length; the engine writes both out-pointers.
        let status = unsafe { entry(request.as_ptr(), request.len(), &mut ptr, &mut len) };
        if status != 0 || ptr.is_null() {
            return Err(Failure);
        }
        Ok(Response { ptr, len })
    }

    fn bytes(&self) -> &[u8] {
        // SAFETY: on success the engine handed over `len` readable bytes, ours until freed.
        unsafe { std::slice::from_raw_parts(self.ptr, self.len) }
    }
}

impl Drop for Response {
    fn drop(&mut self) {
        // SAFETY: the buffer came from the engine's entry and is freed exactly once.
        unsafe { pinlift_free(self.ptr, self.len) }
    }
}

/// `::core::compile_error! { "pinlift failed internally" }` at the call site.
fn internal_failure() -> TokenStream {
    let punct = |ch, spacing| TokenTree::Punct(Punct::new(ch, spacing));
    let ident = |name| TokenTree::Ident(Ident::new(name, Span::call_site()));
    let message = TokenTree::Literal(Literal::string("pinlift failed internally"));
    let tokens = vec![
        punct(':', Spacing::Joint),
        punct(':', Spacing::Alone),
        ident("core"),
        punct(':', Spacing::Joint),
        punct(':', Spacing::Alone),
        ident("compile_error"),
        punct('!', Spacing::Alone),
        TokenTree::Group(Group::new(Delimiter::Brace, message.into())),
    ];
    tokens.into_iter().collect()
}

// ---- request encoding (format in engine/include/pinlift/abi.h)

const TAG_IDENT: u8 = 0;
const TAG_PUNCT: u8 = 1;
const TAG_LITERAL: u8 = 2;
const TAG_GROUP: u8 = 3;
const TAG_INPUT: u8 = 4;
const TAG_SOURCE: u8 = 5;
const MIXED_SITE: u32 = 0x8000_0000;
const CALL_SITE: u32 = 0x4000_0000;
const CLOSING: u32 = 0x2000_0000;
const LOCATION: u32 = CLOSING - 1;

/// One entry of the table of input spans; wire location k + 1 names entry k.
enum Input {
    /// A token as the compiler handed it over, kept whole so that the response can reuse it.
    Tree(TokenTree),
    /// A group's opening delimiter, which only a span can name.
    Open(Span),
}

/// A stream being written: its trees still to come, and where its count goes once known.
struct Pending {
    trees: proc_macro::token_stream::IntoIter,
    count_at: usize,
    count: u32,
}

/// Writes token streams as wire bytes, keeping each input tree in encoding order.
#[derive(Default)]
struct Encoder {
    bytes: Bytes,
    inputs: Vec<Input>,
}

impl Encoder {
    /// Iterative, so that deeply nested input cannot exhaust the stack.
    fn stream(&mut self, stream: TokenStream) {
        let mut stack = vec![self.open(stream)];
        while let Some(top) = stack.last_mut() {
            let tree = match top.trees.next() {
                Some(tree) => tree,
                None => {
                    self.bytes.set_u32(top.count_at, top.count);
                    stack.pop();
                    continue;
                }
            };
            top.count += 1;
            match tree {
                TokenTree::Group(group) => {
                    let at = self.bytes.grow_by(2);
                    self.bytes.buf[at] = TAG_GROUP;
                    self.bytes.buf[at + 1] = delimiter_code(group.delimiter());
                    let inner = self.open(group.stream());
                    let open = group.span_open();
                    self.inputs.push(Input::Tree(TokenTree::Group(group)));
                    self.inputs.push(Input::Open(open));
                    stack.push(inner);
                }
                TokenTree::Punct(punct) => {
                    let at = self.bytes.grow_by(3);
                    self.bytes.buf[at] = TAG_PUNCT;
                    self.bytes.buf[at + 1] = punct.as_char() as u8;
                    self.bytes.buf[at + 2] = (punct.spacing() == Spacing::Joint) as u8;
                    self.inputs.push(Input::Tree(TokenTree::Punct(punct)));
                }
                TokenTree::Ident(ident) => {
                    self.text(TAG_IDENT, &ident);
                    self.inputs.push(Input::Tree(TokenTree::Ident(ident)));
                }
                TokenTree::Literal(literal) => {
                    self.text(TAG_LITERAL, &literal);
                    self.inputs.push(Input::Tree(TokenTree::Literal(literal)));
                }
            }
        }
    }

    /// Starts a stream with room for its count, filled in once its trees are written.
    fn open(&mut self, stream: TokenStream) -> Pending {
        Pending { trees: stream.into_iter(), count_at: self.bytes.grow_by(4), count: 0 }
    }

    /// A tag and the token's text as the compiler prints it (an identifier's `r#` included),
    /// formatted straight into the request.
    fn text(&mut self, tag: u8, token: &dyn fmt::Display) {
        let at = self.bytes.grow_by(5);
        self.bytes.buf[at] = tag;
        // Writing to Bytes cannot fail.
        let _ = fmt::write(&mut self.bytes, format_args!("{token}"));
        let len = self.bytes.len - at - 5;
        self.bytes.set_u32(at + 1, len as u32);
    }
}

/// The request's bytes, written by index into a boxed slice: this code runs unoptimised in
/// users' debug builds, where each `Vec` method is a chain of calls with debug checks while
/// indexing a slice is one bounds check in line.
struct Bytes {
    buf: Box<[u8]>,
    len: usize,
}

impl Default for Bytes {
    fn default() -> Bytes {
        Bytes { buf: vec![0; 4096].into_boxed_slice(), len: 0 }
    }
}

impl Bytes {
    /// Makes room for `n` more bytes and returns where they start.
    fn grow_by(&mut self, n: usize) -> usize {
        let at = self.len;
        if self.buf.len() - at < n {
            self.reallocate(at + n);
        }
        self.len = at + n;
        at
    }

    fn reallocate(&mut self, need: usize) {
        let mut bigger = vec![0; need.max(2 * self.buf.len())].into_boxed_slice();
        bigger[..self.len].copy_from_slice(&self.buf[..self.len]);
        self.buf = bigger;
    }

    fn set_u32(&mut self, at: usize, v: u32) {
        self.buf[at] = v as u8;
        self.buf[at + 1] = (v >> 8) as u8;
        self.buf[at + 2] = (v >> 16) as u8;
        self.buf[at + 3] = (v >> 24) as u8;
    }

    fn written(&self) -> &[u8] {
        &self.buf[..self.len]
    }
}

impl fmt::Write for Bytes {
    fn write_str(&mut self, s: &str) -> fmt::Result {
        let at = self.grow_by(s.len());
        self.buf[at..self.len].copy_from_slice(s.as_bytes());
        Ok(())
    }
}

fn delimiter_code(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => 0,
        Delimiter::Brace => 1,
        Delimiter::Bracket => 2,
        Delimiter::None => 3,
    }
}

// ---- response decoding

/// A stream whose trees are still being read: a group's, or the response's own.
struct OpenGroup {
    delimiter: Delimiter,
    span: Span,
    left: u32,
    /// Trees read one by one since the last piece of source text.
    trees: Vec<TokenTree>,
    /// What came before `trees`, when the stream holds source text.
    pieces: Vec<TokenStream>,
}

impl OpenGroup {
    /// The stream read: one call into the compiler, two when it holds source text.
    fn finish(mut self) -> TokenStream {
        if self.pieces.is_empty() {
            return self.trees.into_iter().collect();
        }
        self.close_trees();
        self.pieces.into_iter().collect()
    }

    fn push_source(&mut self, stream: TokenStream) {
        self.close_trees();
        self.pieces.push(stream);
    }

    /// Makes the trees read one by one since the last piece a piece of their own.
    fn close_trees(&mut self) {
        if !self.trees.is_empty() {
            let trees = std::mem::take(&mut self.trees);
            self.pieces.push(trees.into_iter().collect());
        }
    }
}

/// The little-endian u32 of four bytes. A macro, not a function: this code runs unoptimised in
/// users' debug builds, where every call costs.
macro_rules! le32 {
    ($b0:expr, $b1:expr, $b2:expr, $b3:expr) => {
        $b0 as u32 | ($b1 as u32) << 8 | ($b2 as u32) << 16 | ($b3 as u32) << 24
    };
}

/// The smallest record of a tree (an input reference). Trees inside source text take less, so
/// room reserved by this bound for a group's trees can fall short, never beyond the bytes left.
const MIN_TREE_BYTES: usize = 5;

/// Distinct source texts remembered per response: the engine repeats a few (a method's lint
/// attribute, its statements' glue), and looking one up must stay cheap.
const SOURCE_CACHE: usize = 16;

/// Reads the engine's response, checking every length, tag, span and input index. The engine
/// sends only identifiers and punctuation that `Ident::new` and `Punct::new` accept (it checks
/// them, optimised, before encoding), and only source text that lexes into the trees it stands
/// for; anything it got wrong still ends in the `catch_unwind` in `pinlift`. Written for
/// unoptimised builds, where each call costs: records are read with slice patterns, the stream
/// being filled is a local, and failures are plain `None`s matched where they arise.
struct Decoder<'a> {
    rest: &'a [u8],
    inputs: &'a [Input],
    /// The last span resolved and its wire bits: runs of generated tokens share one, and each
    /// resolution is a call into the compiler. Bits 0 are the call site.
    last_bits: u32,
    last_span: Span,
    /// Source texts already lexed, with their trees: a clone costs the compiler less than
    /// lexing the text again.
    sources: Vec<(&'a [u8], TokenStream)>,
}

impl<'a> Decoder<'a> {
    fn new(bytes: &'a [u8], inputs: &'a [Input]) -> Decoder<'a> {
        Decoder {
            rest: bytes,
            inputs,
            last_bits: 0,
            last_span: Span::call_site(),
            sources: Vec::new(),
        }
    }

    fn response(mut self) -> Result<TokenStream, Failure> {
        match self.stream() {
            Some(stream) if self.rest.is_empty() => Ok(stream),
            _ => Err(Failure),
        }
    }

    /// Iterative: the stream being filled is `top`, the streams around it wait in `open`.
    fn stream(&mut self) -> Option<TokenStream> {
        let count = match *self.rest {
            [c0, c1, c2, c3, ref tail @ ..] => {
                self.rest = tail;
                le32!(c0, c1, c2, c3)
            }
            _ => return None,
        };
        let mut top = self.open(Delimiter::None, Span::call_site(), count);
        let mut open: Vec<OpenGroup> = Vec::new();
        loop {
            if top.left == 0 {
                let (delimiter, span) = (top.delimiter, top.span);
                let stream = top.finish();
                top = match open.pop() {
                    Some(parent) => parent,
                    None => return Some(stream),
                };
                let mut group = Group::new(delimiter, stream);
                group.set_span(span);
                top.trees.push(TokenTree::Group(group));
                continue;
            }
            top.left -= 1;
            let tree = match *self.rest {
                [TAG_GROUP, s0, s1, s2, s3, _, _, _, _, d, c0, c1, c2, c3, ref tail @ ..] => {
                    // The opening span is on the wire for the engine's sake: proc_macro cannot
                    // set it apart from the group's.
                    self.rest = tail;
                    let delimiter = match d {
                        0 => Delimiter::Parenthesis,
                        1 => Delimiter::Brace,
                        2 => Delimiter::Bracket,
                        3 => Delimiter::None,
                        _ => return None,
                    };
                    let span = self.span(le32!(s0, s1, s2, s3))?;
                    let inner = self.open(delimiter, span, le32!(c0, c1, c2, c3));
                    open.push(std::mem::replace(&mut top, inner));
                    continue;
                }
                [TAG_SOURCE, n0, n1, n2, n3, l0, l1, l2, l3, ref tail @ ..] => {
                    // One record for `count` trees, the first of them counted above.
                    let count = le32!(n0, n1, n2, n3);
                    if count == 0 || count - 1 > top.left {
                        return None;
                    }
                    top.left -= count - 1;
                    let text = self.take(tail, l0, l1, l2, l3)?;
                    top.push_source(self.source(text)?);
                    continue;
                }
                [TAG_INPUT, k0, k1, k2, k3, ref tail @ ..] => {
                    self.rest = tail;
                    match self.inputs.get((le32!(k0, k1, k2, k3) as usize).wrapping_sub(1)) {
                        Some(Input::Tree(tree)) => tree.clone(),
                        _ => return None,
                    }
                }
                [TAG_PUNCT, s0, s1, s2, s3, ch, spacing, ref tail @ ..] => {
                    self.rest = tail;
                    let spacing = match spacing {
                        0 => Spacing::Alone,
                        1 => Spacing::Joint,
                        _ => return None,
                    };
                    let mut punct = Punct::new(char::from(ch), spacing);
                    punct.set_span(self.span(le32!(s0, s1, s2, s3))?);
                    TokenTree::Punct(punct)
                }
                [TAG_IDENT, s0, s1, s2, s3, raw, l0, l1, l2, l3, ref tail @ ..] => {
                    let text = std::str::from_utf8(self.take(tail, l0, l1, l2, l3)?).ok()?;
                    let span = self.span(le32!(s0, s1, s2, s3))?;
                    TokenTree::Ident(match raw {
                        0 => Ident::new(text, span),
                        1 => Ident::new_raw(text, span),
                        _ => return None,
                    })
                }
                [TAG_LITERAL, s0, s1, s2, s3, l0, l1, l2, l3, ref tail @ ..] => {
                    let text = std::str::from_utf8(self.take(tail, l0, l1, l2, l3)?).ok()?;
                    let mut literal: Literal = text.parse().ok()?;
                    literal.set_span(self.span(le32!(s0, s1, s2, s3))?);
                    TokenTree::Literal(literal)
                }
                _ => return None,
            };
            top.trees.push(tree);
        }
    }

    /// A stream of `count` trees to fill, with room for as many as the bytes left could hold.
    fn open(&self, delimiter: Delimiter, span: Span, count: u32) -> OpenGroup {
        let fit = self.rest.len() / MIN_TREE_BYTES;
        let room = if (count as usize) < fit { count as usize } else { fit };
        OpenGroup {
            delimiter,
            span,
            left: count,
            trees: Vec::with_capacity(room),
            pieces: Vec::new(),
        }
    }

    /// The `len` bytes at the start of `tail` (`len` given by its little-endian bytes), which
    /// the decoder moves past.
    fn take(&mut self, tail: &'a [u8], l0: u8, l1: u8, l2: u8, l3: u8) -> Option<&'a [u8]> {
        let len = le32!(l0, l1, l2, l3) as usize;
        if len > tail.len() {
            return None;
        }
        let (text, rest) = tail.split_at(len);
        self.rest = rest;
        Some(text)
    }

    /// Source text lexed by the compiler at the call site, or the trees of the same text seen
    /// before in this response.
    fn source(&mut self, text: &'a [u8]) -> Option<TokenStream> {
        if let Some(stream) = seen_before(&self.sources, text) {
            return Some(stream.clone());
        }
        let stream: TokenStream = std::str::from_utf8(text).ok()?.parse().ok()?;
        if self.sources.len() < SOURCE_CACHE {
            self.sources.push((text, stream.clone()));
        }
        Some(stream)
    }

    /// The span that wire span `bits` stands for.
    fn span(&mut self, bits: u32) -> Option<Span> {
        if bits != self.last_bits {
            self.last_span = self.resolve_span(bits)?;
            self.last_bits = bits;
        }
        Some(self.last_span)
    }

    /// Resolves a wire span: location 0 is the call site, k names table entry k - 1 (its closing
    /// delimiter when asked for), and the two high bits ask for mixed-site or call-site
    /// resolution located there.
    fn resolve_span(&self, bits: u32) -> Option<Span> {
        let closing = bits & CLOSING != 0;
        let span = match (bits & LOCATION) as usize {
            0 if !closing => Span::call_site(),
            0 => return None,
            k => match (self.inputs.get(k - 1), closing) {
                (Some(Input::Tree(TokenTree::Group(group))), true) => group.span_close(),
                (Some(Input::Tree(tree)), false) => tree.span(),
                (Some(Input::Open(span)), false) => *span,
                _ => return None,
            },
        };
        Some(match bits & (MIXED_SITE | CALL_SITE) {
            0 => span,
            MIXED_SITE => span.resolved_at(Span::mixed_site()),
            CALL_SITE => Span::call_site().located_at(span),
            _ => return None,
        })
    }
}

/// What was remembered for exactly these bytes of source text.
fn seen_before<'s, T>(seen: &'s [(&[u8], T)], text: &[u8]) -> Option<&'s T> {
    seen.iter().find(|(bytes, _)| *bytes == text).map(|(_, value)| value)
}

#[cfg(test)]
mod tests {
    use super::seen_before;

    #[test]
    fn a_source_text_is_found_only_under_its_own_bytes() {
        let seen: [(&[u8], u8); 3] = [(b"let _ = &", 1), (b"let _ : ()", 2), (b"let _ = & ", 3)];
        assert_eq!(seen_before(&seen, b"let _ = &"), Some(&1));
        // The same length, other bytes; a prefix of one remembered; a longer text.
        assert_eq!(seen_before(&seen, b"let _ : ()"), Some(&2));
        assert_eq!(seen_before(&seen, b"let _ = ! "), None);
        assert_eq!(seen_before(&seen, b"let _"), None);
        assert_eq!(seen_before(&seen, b"let _ = &  "), None);
    }
}
