// Round trip of the syntax tree: lexed traits and impls parse and print back token for token.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "test_util.hpp"

namespace pinlift::syntax {
namespace {

// Runs tables of Rust source through the lexer, the item parsers and the printer, and requires the
// printed tokens to equal the lexed ones, spans included. A table entry pairs a source with the
// item parser that reads it; bare statements are first wrapped in an impl method, so patterns,
// expressions and statements take the same path as whole items. One function does the round trip
// for every table, and only on a mismatch does it walk both streams to turn the failure into a
// readable position. The last test also looks into the parsed node, to see where inner attributes
// are kept.
enum class Kind { Trait, Impl };

// One row of a table. The source is an owned string because some rows are assembled at run time,
// while the name is a borrowed pointer that must outlive the row; the rows here pass string
// literals for it.
struct Case {
    const char* name;
    // Has to agree with the item that the source spells, since the parser is picked from this
    // value alone and the text is not consulted.
    Kind kind;
    std::string source;
};

// ---- locating the first difference

std::string describe(const TokenTree& t) {
    // The raw flag is held apart from the text, so without the prefix a mismatch between `r#type`
    // and `type` would show the same name on both sides.
    if (!t.is_group()) return "`" + std::string(t.raw ? "r#" : "") + t.text + "`";
    // Indexed by the numeric value of the delimiter, so the entries must stand in the order of
    // that enum and cover each of its values. A delimiter added there without a string here would
    // read past the array.
    static constexpr const char* kDelims[] = {"()", "{}", "[]", "invisible"};
    return std::string("group ") + kDelims[static_cast<size_t>(t.delimiter)];
}

std::string where(const tok::SourceMap& map, Span span) {
    // A call-site span marks no place in the lexed source, so it is answered before the map is
    // asked for a line and column.
    if (span.is_call_site_location()) return "call site";
    // The map must be the one that was filled when this source was lexed, because the span is only
    // a key into it.
    tok::SourceMap::LineCol lc = map.start_of(span);
    return std::to_string(lc.line) + ":" + std::to_string(lc.column);
}

// The first token (depth first) at which `got` differs from `want`, or "" when they are equal.
std::string first_difference(const TokenStream& want, const TokenStream& got, const tok::SourceMap& map) {
    // Runs to the end of the longer stream, so a surplus on either side is noticed. With three
    // wanted tokens and two printed ones, index 2 still enters the loop and is reported as
    // missing.
    for (size_t i = 0; i < want.size() || i < got.size(); ++i) {
        // Both length checks have to come before the two references below, which index the streams
        // with no check of their own.
        if (i >= got.size()) {
            return "missing " + describe(want[i]) + " at " + where(map, want[i].span);
        }
        // An extra token has no wanted counterpart to take a position from, so its own span is
        // shown. That tells which piece of the source the printer took it from.
        if (i >= want.size()) {
            return "extra " + describe(got[i]) + " from " + where(map, got[i].span);
        }
        const TokenTree& w = want[i];
        const TokenTree& g = got[i];
        std::string at = " at " + where(map, w.span);
        // Content is compared before spacing and spans, so a wrong token is reported as wrong and
        // not as a moved one. The delimiter counts only when the wanted token is a group; by then
        // the kinds are known to be equal or the test has already failed.
        if (w.kind != g.kind || w.text != g.text || w.raw != g.raw || (w.is_group() && w.delimiter != g.delimiter)) {
            return "expected " + describe(w) + at + ", printed " + describe(g) + " from " + where(map, g.span);
        }
        // Operators are held as one token for each character, and spacing records whether the next
        // one is glued on. `>>` and `> >` have the same texts and differ only here.
        if (w.is_punct() && w.spacing != g.spacing) return "spacing of " + describe(w) + at;
        if (w.span != g.span) {
            return "span of " + describe(w) + at + " became " + where(map, g.span);
        }
        if (w.is_group()) {
            // The opening delimiter has a span of its own besides that of the whole group. It is
            // checked before the contents, which keeps the report in source order.
            if (w.open_span != g.open_span) return "opening span of " + describe(w) + at;
            // The group tokens themselves match by now, so a remaining difference must lie inside.
            // An empty answer means that the contents agree and the walk goes on with the token
            // after the group.
            std::string inner = first_difference(w.stream, g.stream, map);
            if (!inner.empty()) return inner;
        }
    }
    return "";
}

// Lexes, parses the whole input as `kind`, prints, and compares with the lexed input.
void expect_round_trip(const Case& c) {
    // Each test runs a whole table in one loop, so the trace is what ties a failure to its row.
    SCOPED_TRACE(c.name);
    tok::SourceMap map;
    // Lexing also fills the map, which the failure messages below need to turn spans into lines
    // and columns.
    TokenStream input = pinlift::testing::lex_ok(c.source, map);
    // A fatal assertion returns from this function only, so the loop of the calling test still
    // goes on to the next row. These macros also require the function to return void.
    ASSERT_FALSE(input.empty());
    Parser p(input);
    TokenStream printed;
    // The two parsers give different node types, so each branch prints its own item while it is
    // still in scope. Only the token stream outlives the branch.
    if (c.kind == Kind::Trait) {
        Result<ItemTrait> item = parse_item_trait(p);
        // The streamed message is evaluated only if the assertion fails, so the error is not
        // touched on a good result. When it is, the first message supplies the position.
        ASSERT_TRUE(item.ok()) << "parse failed: " << item.error().text() << " at "
                               << where(map, item.error().messages.front().start);
        print(*item, printed);
    } else {
        Result<ItemImpl> item = parse_item_impl(p);
        ASSERT_TRUE(item.ok()) << "parse failed: " << item.error().text() << " at "
                               << where(map, item.error().messages.front().start);
        print(*item, printed);
    }
    // The item parser may stop before the input ends. Asking for the end here reports the leftover
    // at its own position, where the comparison below would only call it a missing token.
    Status end = p.expect_end();
    ASSERT_TRUE(end.ok()) << "input left over at " << where(map, end.error().messages.front().start);
    // Spans take part in the comparison, so a token rebuilt with the right text but another
    // position fails as well. The search for the difference runs only on failure.
    EXPECT_TRUE(tok::equal(input, printed, /*with_spans=*/true)) << first_difference(input, printed, map);
}

// Wraps statements in a method of an impl block.
Case body(const char* name, std::string stmts) {
    // Two lines stand ahead of the statements, so positions in failure messages count from the
    // wrapper and not from the text in the table. A raw string that opens with a line break moves
    // its first statement down by one more line. The break after the statements keeps the closing
    // braces off their last line.
    return Case{name, Kind::Impl, "impl Tr for S {\n    fn f(&self) {\n" + stmts + "\n    }\n}"};
}

// ---- the table

const Case kHeads[] = {
    {"impl for the never type, not a negative impl", Kind::Impl, "impl ! {}"},
    {"trait head with every generic parameter kind", Kind::Trait, R"(
        #[doc = "outer"]
        /// doc comment
        pub(crate) unsafe trait Tr<'a, 'b: 'a + 'static, #[attr] T: ?Sized + Clone + 'a,
                                  const N: usize, const M: u8 = 3, U = Vec<T>,>
            : Send + for<'c> Fn(&'c T) -> &'c T + (Sync) + 'static
        where
            T: Iterator<Item = u8>,
            for<'d> &'d T: IntoIterator<Item = &'d u8>,
            'a: 'b,
            U: ?Sized,
        {
            #![allow(dead_code)]
            //! inner doc comment
        }
    )"},
    {"auto traits and visibilities", Kind::Trait, "pub unsafe auto trait Marker {}"},
    {"pub in path", Kind::Trait, "pub(in crate::a::b) trait T where {}"},
    {"bare trait with inner attributes only", Kind::Trait, "trait T { #![a] #![b = \"c\"] }"},
    {"impl head with generics and where", Kind::Impl, R"(
        #[cfg(all())]
        unsafe impl<'a, T: 'a + ?Sized, const N: usize> crate::Tr<'a, T, { N }> for &'a mut [T; N]
        where
            T: for<'b> Fn(&'b u8),
        {
            #![allow(unused)]
            /*! inner block doc */
        }
    )"},
    {"negative impl", Kind::Impl, "impl !Send for S {}"},
    {"default impl", Kind::Impl, "default impl<T> Tr for T {}"},
    {"impl for a qualified self type", Kind::Impl, "impl<T: X> Tr for <T as X>::Y {}"},
    {"impl for dyn and fn types", Kind::Impl, "impl Tr for dyn Other + Send {}"},
    {"impl for a fn pointer", Kind::Impl, "impl Tr for fn(u8) -> u8 {}"},
};

// Members are judged by their syntax and not by their meaning. An impl function without a body, an
// impl constant without a value and a receiver with an undeclared lifetime are errors to the Rust
// compiler, yet they must parse here and print back unchanged. Optional commas matter too: the one
// after `x: u8` in the receivers has to survive.
const Case kMembers[] = {
    {"trait members", Kind::Trait, R"(
        trait Members {
            const A: u8;
            const B: &'static str = "b";
            const C<T>: usize = 0 where T: Copy;
            type X;
            type Y: Clone + Send where Self: Sized;
            type Z<'a, T>: Iterator<Item = &'a T> where T: 'a, Self: 'a;
            type D = u8;
            type E<T> where T: Copy = Vec<T> where T: Clone;
            fn f();
            fn g(&self) -> u8;
            fn h(&mut self, x: u8, y: &'static str) -> Option<u8> { None }
            async fn i<'a>(&'a self, _: u8) -> &'a u8 where Self: Sync;
            const unsafe extern "C" fn j(x: i32, ...);
            unsafe extern "C" fn k(x: i32, args: ...);
            extern fn l();
            fn m<T>() -> T where T: Default, { T::default() }
            /// Documented.
            #[must_use]
            fn n(#[attr] x: u8, #[a] #[b] y: u8);
        }
    )"},
    {"receivers", Kind::Trait, R"(
        trait Receivers {
            fn a(self);
            fn b(mut self);
            fn c(&self);
            fn d(&mut self);
            fn e(&'a self);
            fn f(&'a mut self);
            fn g(self: Self);
            fn h(mut self: Pin<&mut Self>, x: u8,);
            fn i(#[attr] self: &Self);
        }
    )"},
    {"argument patterns", Kind::Trait, R"(
        trait Patterns {
            fn a((x, y): (u8, u8), [p, q, ..]: [u8; 4], S { f, .. }: S, T(u, _): T);
            fn b(&mut z: &mut u8, &(ref r, mut m): &(u8, u8), _: u8, mut w: u8);
        }
    )"},
    {"impl members and visibility", Kind::Impl, R"(
        impl<T> Tr for S<T> {
            pub const A: u8 = 1;
            pub(crate) const _: () = ();
            default const B: u8 = 2;
            const C<U>: usize = 0 where U: Copy;
            type X = u8;
            pub(super) type Y<'a> = &'a T where T: 'a;
            default type Z = ();
            type W<U> where U: Copy = Vec<U> where U: Clone;
            pub fn f(&self) {}
            pub(self) fn g() {}
            pub(in crate::m) async fn h(&self) -> u8 { 1 }
            default fn i() {}
            default async unsafe fn j() {}
            fn without_body(&self);
            pub fn also_without_body();
            type Bare;
            type Bounded: Clone = u8;
            const NO_VALUE: u8;
            #[inline]
            /** block doc */
            fn k() {}
        }
    )"},
    {"member macros", Kind::Trait, R"(
        trait Macros {
            m!();
            m![a, b];
            path::to::m! { x }
            #[attr] ::absolute::m!(y);
            self::m! {}
        }
    )"},
    {"impl member macros", Kind::Impl, R"(
        impl Tr for S {
            m!();
            path::m! { fn f() {} }
            pub m!();
        }
    )"},
};

// All forms share one impl, so the first one that fails to parse ends the case; the reported
// position tells which it was. Near twins are here on purpose: `(T)` is a type in parentheses
// while `(u16,)` is a tuple of one, and the printer has to keep the comma that tells them apart.
// Names need not be declared, because nothing is resolved.
const Case kTypes[] = {
    {"every type form", Kind::Impl, R"(
        impl<'a, T, const N: usize> Tr<T, N> for Thing<'a, T> where T: 'a {
            type A = &'a mut [T; N];
            type B = *const T;
            type C = *mut ();
            type D = (u8, (u16,), ());
            type E = (T);
            type F = fn(u8, &str) -> bool;
            type G = unsafe extern "C" fn(x: i32, _: u8, ...) -> !;
            type H = for<'b> fn(&'b u8) -> &'b u8;
            type I = Box<dyn Fn(u8) -> u8 + Send + 'a>;
            type J = dyn for<'b> Tr<'b> + Sync;
            type K = impl Iterator<Item = u8> + use<'a, T>;
            type L = <T as Iterator>::Item;
            type M = <T>::Assoc;
            type N = ::std::vec::Vec<_>;
            type O = ty_macro!(u8);
            type P = [u8];
            type Q = Option<Box<dyn Iterator<Item: Clone + 'a>>>;
            type R = Foo<'static, { N + 1 }, 3, -1, true, 'x'>;
            type S = Iter<Item<'a> = u8, N = 3, M = { 4 }>;
            type T2 = &'a (dyn Tr + 'a);
            type U = Vec<(u8, [u8; 2 * N])>;
            type V = Box<dyn (Tr) + (?Sized) + Send>;
            type W = fn(#[attr] a: u8) -> Box<dyn Fn() -> u8 + Send>;
            type W2 = impl Fn() -> u8 + Send;
            type X = <<T as A>::B as C<u8>>::D;
            type Y = Tr;
            type Z = extern "C" fn();
            type AA = Box<dyn FnMut(&mut u8) + 'static>;
            type AB = std::result::Result<(), ()>;
            type AC = <Vec<T> as IntoIterator>::IntoIter;
            type AD = Self;
            type AE = crate::m::super_::T;
            type AF = self::T;
            type AG = r#type;
            type AH = fn() -> fn() -> u8;
            type AI = HashMap<K, V,>;
        }
    )"},
};

// The rows are built by calls at program start and depend on no other table. Tokens that change
// nothing in the meaning still have to be kept by the nodes, such as the leading `|` of an arm,
// the parentheses around `Some(x) | None` and the missing comma after an arm that ends in a block.
const Case kPatterns[] = {
    body("let patterns", R"(
        let x;
        let mut y = 1;
        let ref z = 2;
        let ref mut w @ 1..=5 = 3;
        let _ = ();
        let (a, b, ..) = t;
        let (.., c) = t;
        let [first, .., last] = arr;
        let [head, tail @ ..] = arr;
        let Point { x, y: py, ref mut z, .. } = p;
        let Point { 0: zero, 1: ref one, } = tuple_struct;
        let Point { #[attr] x, #[attr] .. } = p;
        let Some(v) = opt else { return; };
        let &(ref r, mut m) = &pair;
        let &mut q = &mut 1;
        let <T as Tr>::Assoc { a } = v;
        let (Some(x) | None) = o;
        let T::<u8>(a) = v;
        let x: u8 = 1;
        let (a, b): (u8, u8);
        let r#match = 1;
    )"),
    body("match patterns", R"(
        match v {
            0 | 1 => {}
            2..=9 => {}
            10.. => {}
            ..=-1 => {}
            ..-5 => {}
            [.., ..LIMIT] => {}
            'a'..='z' => {}
            -5 => {}
            b"x" => {}
            "str" => {}
            true | false => {}
            E::A | E::B(..) | E::C { .. } => {}
            crate::m::C => {}
            <T as Tr>::C => {}
            x if x > 3 => {}
            #[cfg(a)] y @ _ => (),
            const { 1 + 2 } => {}
            m!(p) => {}
            | leading | alternative => {}
            [.., 0] | [] => {}
            (a, (b, c)) => {}
            &[ref a, ref mut b] => {}
            S(0, ..) => 1,
            Some(Ok(_)) | Some(Err(_)) if cond() => loop {},
            _ => unreachable!(),
        }
    )"),
};

// The comparison is made on tokens, so what these rows pin down is that every token is read and
// put back in its place. In the head of `if`, `while`, `for` and `match`, a brace after a path
// opens the block and not a struct literal. That is why `match x {}` has an empty list of arms,
// and why the literal in `if (S { a: 1 }) == s {}` needs its parentheses.
const Case kExpressions[] = {
    body("try! of 2015-edition code is a macro call", "let v = try!(read(r#try)); try!(v.close());"),
    body("operators", R"(
        x = 1;
        x += 2; x -= 1; x *= 2; x /= 2; x %= 2; x ^= 1; x &= 1; x |= 1;
        x <<= 1;
        x >>= 1;
        let f = a + b * c - d / e % g;
        let g = a && b || !c;
        let h = a == b && c != d && e < f && g <= h && i > j && k >= l;
        let i = a & b | c ^ d << 1 >> 2;
        let j = -x;
        let k = *ptr;
        let l = &x;
        let m = &mut x;
        let n = &raw const x;
        let o = &raw mut x;
        let p = &&x;
        let q = x as u64 as f32;
        let bk = !!x;
        let bl = -1i32.abs();
        let r = (1 + 2) * 3;
        let s = a < b as c;
    )"),
    body("ranges", R"(
        let a = ..;
        let b = 1..;
        let c = ..2;
        let d = 1..=2;
        let e = ..=3;
        let f = a..b;
        for i in 0..n {}
        let g = &v[1..];
        let h = (&.., &mut ..=3, -..2, !..);
    )"),
    body("calls fields and indexing", R"(
        let r = x.0.1;
        let s = x.field.0;
        let t = f(1, 2,)(3);
        let u = v.method::<u8, _>(1).other();
        let w = v[0][1];
        let bi = a.b.c().d;
        let bm = ::std::mem::drop(x);
        let bn = Self::CONST;
        let bo = self.x;
        let ao = S::<u8>::new();
        let ap = <Vec<u8>>::new();
        let aq = <T as Default>::default();
        let e = fut.await?;
        let d = async { 2 }.await;
        let x = f()?.g()?;
    )"),
    body("literals arrays tuples", R"lits(
        let a = [1, 2, 3];
        let b = [0u8; 16];
        let c = [];
        let y = (1,);
        let z = ();
        let t = (1, "two", 3.0);
        let lits = ("s", b'c', r#"raw"#, 1.5e3f64, 0xffu8, 'x', b"bytes", c"cstr", 1_000);
        let bools = (true, false);
    )lits"),
    body("closures", R"(
        let ag = |x| x + 1;
        let ah = |x: u8, y| -> u8 { x + y };
        let ai = move || {};
        let aj = async move |x| x;
        let ak = for<'a> |x: &'a u8| -> &'a u8 { x };
        let al = || ();
        let am = |#[attr] x, (a, b): (u8, u8), &c| a;
        let an = static || 1;
        let ao = |_| {};
        let ap = |x| |y| x + y;
        let aq = async || 1;
    )"),
    body("structs", R"(
        let al = S { a: 1, b, ..Default::default() };
        let am = S { 0: 1, 1: 2 };
        let an = <T as Tr>::Assoc { a: 1 };
        let ao = m::S::<u8> { #[attr] a: 1, };
        let ap = S { ..s };
        let aq = S {};
        let ar = S { r#type: 1 };
        let at = Self { a };
    )"),
    body("blocks and control flow", R"(
        let aq = unsafe { x };
        let ar = const { 1 };
        let c = async move { 1 };
        let at = 'outer: loop { break 'outer 1; };
        let au = loop { continue; };
        let av = if a { 1 } else if b { 2 } else { 3 };
        let aw = if let Some(x) = y && let Ok(z) = w && x > 0 { 1 } else { 0 };
        while let Some(x) = it.next() { }
        'l: while a < b { continue 'l; }
        for (i, x) in v.iter().enumerate() {}
        'f: for _ in 0..10 { break 'f; }
        for <T as Tr>::C in v {}
        let ax = match x { _ => 1, };
        let ba = match x { #![attr] A => 1, B => { 2 } C => 3 };
        let bb = 'blk: { 1 };
        if let S { a, .. } = s {}
        while x {}
        match S::new() {}
        if (S { a: 1 }) == s {}
    )"),
    body("jumps", R"(
        return;
        return 1;
        break;
        break 'a;
        break 'a x;
        continue 'a;
        let y = yield 1;
        yield;
        _ = f();
        (a, _) = t;
        let ab = || return 1;
    )"),
    body("expression attributes and macros", R"(
        #[attr] let be = #[inner_attr] 1;
        let bh = vec![1, 2];
        let bi = format!("{}", x);
        let bj = m! { a b c };
        let bk = path::m!(x) + 1;
        let bl = (#[a] 1, #[b] 2);
        #[cfg(x)] f();
        #[cfg(y)] { 1 };
    )"),
};

// These rows turn on where a statement ends. An `if`, `match`, `loop` or plain block ends at its
// closing brace without a semicolon, and so does a macro call in braces, while `m!(c).d()` goes on
// as a method call. A lone `;` is a token to be kept, and the last expression, `x.y`, has none
// after it.
const Case kStatements[] = {
    body("statement forms", R"(
        ;
        let x = 1;;
        f()
        ;
        if a {} else {}
        match x {}
        loop {}
        unsafe {}
        { 1 }
        m! { a }
        m!();
        m![b];
        m!(c).d();
        x.y
    )"),
    body("let else and divergent", R"(
        let Some(x) = o else { panic!() };
        let Ok(y): Result<u8, ()> = r else { return };
        let z = 1 + 2 else { unreachable!() };
    )"),
    body("trailing expression", "if a { b } else { c }"),
};

// Several keywords open both items and expressions, so the parser must look further ahead: `const
// K` is an item but `const { 1 }` a block, and `unsafe` may lead an impl, a module, an extern
// block or a plain block. The `let` that closes the first row checks that reading returns to
// ordinary statements after the last item.
const Case kNestedItems[] = {
    body("nested items of every kind", R"(
        struct A;
        struct B(u8, pub String) where u8: Copy;
        struct C<T> { pub a: T, #[attr] b: u8, }
        enum E { X, Y(u8), Z { a: u8 }, W = 3, }
        union U { a: u8 }
        type Al<T> = Vec<T>;
        const K: u8 = 1;
        const _: () = ();
        static mut ST: u8 = 0;
        static S2: &str = "x";
        use std::{io::{self, Read as R}, *};
        use ::a::b as _;
        use self::c;
        extern crate alloc as a2;
        extern crate self as me;
        extern "C" { fn ext(x: i32, ...) -> i32; static E: u8; type Opaque; m!(); }
        unsafe extern "C" { pub safe fn sf(); pub unsafe static US: u8; }
        extern { }
        mod m { #![allow(x)] fn inner() {} mod deeper {} }
        mod n;
        unsafe mod um {}
        pub(crate) fn nested<T: Tr>(t: T) -> T where T: Clone { t }
        async unsafe fn af() {}
        const fn cf() {}
        extern "C" fn ef() {}
        trait Inner { fn f(); }
        pub unsafe auto trait AutoT {}
        unsafe impl<T> Send for W<T> {}
        impl W { fn new() -> Self { W } }
        impl<T> !Sync for W<T> {}
        macro_rules! mm { ($x:expr) => { $x }; }
        #[derive(Debug)] struct D;
        /// doc
        pub struct P;
        pub(in crate::a) enum Q {}
        m! { }
        path::m![];
        my_item_macro! name { }
        #[attr] m!(x);
        let after_items = 1;
    )"),
    {"nested items in a trait default body", Kind::Trait, R"(
        trait T {
            fn f() {
                fn helper() {}
                struct Local { a: u8 }
                impl Local { fn g(&self) -> u8 { self.a } }
                helper()
            }
        }
    )"},
};

// Tokens where the grammar has to glue, split or look far: raw identifiers, `'_`, `>>` after
// `->`, attributes and doc comments in every place they can stand.
const Case kTrickyTokens[] = {
    {"raw identifiers and anonymous lifetimes", Kind::Impl, R"(
        impl<'a> r#Tr<'_> for r#S<'a> {
            type r#type = &'_ r#u8;
            fn r#async(&'_ self, r#in: Foo<'_, 'static>) -> Bar<'_> { r#in.r#match() }
        }
    )"},
    {"closing angles after arrows and shifts", Kind::Impl, R"(
        impl Tr for S {
            type A = Box<dyn Fn() -> Vec<u8>>;
            type B = Vec<Vec<Vec<u8>>>;
            type C = Vec<m!(u8)>;
            type D = Box<Tr + Send>;
            fn f() -> Option<Box<dyn Fn(&u8) -> Result<(), ()>>> {
                let x = a >> b >= c;
                let v = it.map(|x| { x + 1 }).collect::<Vec<Vec<_>>>();
                f(S { ..Default::default() });
                match x {} - 1;
                v
            }
        }
    )"},
    {"attributes and doc comments everywhere", Kind::Trait, R"(
        #[cfg_attr(feature = "x", derive(Debug, Clone))]
        #[path::to::attr {a}]
        #[unsafe(no_mangle)]
        #[deprecated(since = "1", note = "x")]
        #[r#raw]
        /** block doc */
        trait T<#[a] 'x, #[b] U, #[c] const N: usize = { 1 + 2 }> {
            //! inner line doc
            /// member doc
            fn f(
                /// parameter doc
                #[a] x: u8,
            ) {
                #![allow(unused)]
                /// statement doc
                let s = S {
                    /// field doc
                    a: 1,
                };
                match x {
                    /// arm doc
                    #[cfg(a)]
                    _ => {}
                }
                let c = |#[a] y: u8| y;
            }
        }
    )"},
};

// Nesting inside the parser's bound: every recursive node family a hundred levels deep.
std::string repeat(std::string_view s, int n) {
    std::string out;
    // A count of zero or less leaves the result empty. With a count of 3, `Vec<` becomes
    // `Vec<Vec<Vec<`.
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::vector<Case> deep_cases() {
    // Shared by openers and closers, so the two sides stay balanced whatever the value. It has to
    // remain below the nesting that the parser allows, or these rows would fail to parse.
    const int n = 100;
    // The tuple row closes with `,)` because `(x)` is only a pattern in parentheses; two levels
    // give `((x,),)`. The generic row ends in an unbroken run of `>`, which has to be taken apart
    // one character at a time, as each closes its own list. The `else if` row nests without any
    // visible brackets, since each `if` is the else branch of the one before it.
    return {
        body("deep parentheses", "let x = " + repeat("(", n) + "1" + repeat(")", n) + ";"),
        body("deep blocks", repeat("{ ", n) + "x" + repeat(" }", n)),
        body("deep unary", "let x = " + repeat("-", n) + "1;"),
        body("deep closures", "let f = " + repeat("|x| ", n) + "x;"),
        body("deep if else", "if a {}" + repeat(" else if b {}", n) + " else {}"),
        body("deep tuple patterns", "let " + repeat("(", n) + "x" + repeat(",)", n) + " = t;"),
        {"deep generic types", Kind::Impl,
         "impl Tr for S { type X = " + repeat("Vec<", n) + "u8" + repeat(">", n) + "; }"},
        {"deep references", Kind::Impl, "impl Tr for " + repeat("&", n) + "S {}"},
    };
}

TEST(SyntaxRoundTrip, ItemHeads) {
    for (const Case& c : kHeads) expect_round_trip(c);
}

TEST(SyntaxRoundTrip, Members) {
    for (const Case& c : kMembers) expect_round_trip(c);
}

TEST(SyntaxRoundTrip, Types) {
    for (const Case& c : kTypes) expect_round_trip(c);
}

TEST(SyntaxRoundTrip, Patterns) {
    for (const Case& c : kPatterns) expect_round_trip(c);
}

TEST(SyntaxRoundTrip, Expressions) {
    for (const Case& c : kExpressions) expect_round_trip(c);
}

TEST(SyntaxRoundTrip, Statements) {
    for (const Case& c : kStatements) expect_round_trip(c);
}

TEST(SyntaxRoundTrip, NestedItems) {
    for (const Case& c : kNestedItems) expect_round_trip(c);
}

TEST(SyntaxRoundTrip, TrickyTokens) {
    for (const Case& c : kTrickyTokens) expect_round_trip(c);
}

TEST(SyntaxRoundTrip, DeepButAllowedNesting) {
    // The loop itself keeps the returned vector alive until it ends, so the reference to each row
    // stays valid.
    for (const Case& c : deep_cases()) expect_round_trip(c);
}

// The syntax layer keeps the body's inner attributes (only the macro's item layer drops them),
// so they print where they stood, ahead of the first member.
TEST(SyntaxRoundTrip, ItemInnerAttributesStayInTheBody) {
    tok::SourceMap map;
    // The line break ends the doc comment. Without it the function and the closing brace would be
    // swallowed as comment text.
    TokenStream input = pinlift::testing::lex_ok("impl Tr for S { #![allow(unused)] //! doc\n fn f() {} }", map);
    Parser p(input);
    Result<ItemImpl> item = parse_item_impl(p);
    ASSERT_TRUE(item.ok()) << item.error().text();
    // One for the `allow` attribute and one for the doc comment, which is held as an attribute
    // too.
    ASSERT_EQ(item->inner_attrs.size(), 2u);
    EXPECT_TRUE(item->attrs.empty());
    TokenStream printed = to_tokens(*item);
    // The five are `impl`, `Tr`, `for`, `S` and the brace group. Everything between the braces
    // counts as one token at this level.
    ASSERT_EQ(printed.size(), 5u);
    // Refers into the printed stream, which must not be changed while the reference is in use. The
    // group is the last token, so this is the inside of the braces.
    const TokenStream& body = printed.back().stream;
    // Each inner attribute takes three tokens, `#`, `!` and a bracket group, so two of them fill
    // indexes 0 to 5. The check also guards the indexing below.
    ASSERT_GE(body.size(), 6u);
    EXPECT_TRUE(body[0].is_punct('#') && body[1].is_punct('!'));
    // The second attribute starts at index 3, right behind the bracket group of the first. This
    // shows that the doc comment is printed in attribute form and in source order.
    EXPECT_TRUE(body[3].is_punct('#') && body[4].is_punct('!'));
    EXPECT_TRUE(tok::equal(input, printed, /*with_spans=*/true)) << first_difference(input, printed, map);
}

}  // namespace
}  // namespace pinlift::syntax
