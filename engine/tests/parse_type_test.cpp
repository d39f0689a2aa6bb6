// Tests of the type, path, generics, bound, attribute and visibility parsers: tree shapes and errors.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "test_util.hpp"

namespace pinlift::syntax {
namespace {

// ---- a compact rendering of the tree's shape, so tests state what node each token became

std::string shape(const Type& ty);
// These declarations come first because the overloads call one another in a ring: a type holds a
// path, a path its segments, a segment its arguments, and an argument again a type.
std::string shape(const Path& path);
std::string shape(const PathSegment& seg);
std::string shape(const Bounds& bounds);
std::string shape(const TypeParamBound& bound);
std::string shape(const BareFnArg& arg);
// The bodies of this overload and the next stand far below, beside the generics tests. The
// declarations must stay above `join`, because argument-dependent lookup does not search an
// unnamed namespace and `join` would not find an overload declared after it.
std::string shape(const GenericParam& param);
std::string shape(const WherePredicate& pred);

// The identifier holds the name without its quote, so the quote is put back here.
std::string shape(const Lifetime& lt) { return "'" + lt.ident.text; }

// An expression is kept as its tokens; a block among them reads `{block}`.
std::string shape(const Expr& expr) {
    // The content of the block is dropped, so `{ N + 1 }` and `{ 1 }` both read `{block}` and a
    // row says nothing about what stood inside.
    if (expr.tokens.size() == 1 && expr.tokens[0].is_group(tok::Delimiter::Brace)) return "{block}";
    // The token printer puts spaces between tokens, which is why `A<-1>` is expected as `A<const -
    // 1>`.
    return tok::to_string(expr.tokens);
}

// Needed ahead of the next overload: an associated item in an argument list can carry its own
// argument list, as in `Item<'a> = &'a T`.
std::string shape(const AngleBracketedArgs& args);

// Types and lifetimes print bare while expressions get a `const ` prefix. The prefix is how a row
// tells `A<3>`, an expression, from `A<N>`, which the parser keeps as a type because syntax alone
// cannot tell whether `N` names a constant.
std::string shape(const GenericArgument& arg) {
    return pinlift::testing::describe_kind(
        [](const auto& a) -> std::string {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, Lifetime>) return shape(a);
            if constexpr (std::is_same_v<T, Type>) return shape(a);
            if constexpr (std::is_same_v<T, Expr>) return "const " + shape(a);
            if constexpr (std::is_same_v<T, AssocType>)
                return a.ident.text + (a.generics ? shape(*a.generics) : "") + "=" + shape(a.ty);
            if constexpr (std::is_same_v<T, AssocConst>)
                return a.ident.text + (a.generics ? shape(*a.generics) : "") + "=const " + shape(a.value);
            // A constraint prints `: ` and its bounds where the two associated forms print `=`.
            // The `(..)` appears for return-type notation, so `method(..): Send` and `method:
            // Send` have different shapes.
            if constexpr (std::is_same_v<T, Constraint>)
                return a.ident.text + (a.generics ? shape(*a.generics) : "") + (a.return_notation ? "(..)" : "") +
                       ": " + shape(a.bounds);
        },
        arg.kind);
}

// Joins the shapes of the elements and keeps a trailing separator visible. `K, V,` gives `K, V, `
// and `K, V` gives `K, V`, so a row fails if the parser loses or invents the last comma. An empty
// list without a trailing separator gives an empty string.
template <class T, class P>
std::string join(const Punctuated<T, P>& list, const char* sep) {
    std::string s;
    for (size_t i = 0; i < list.size(); ++i) s += (i ? sep : "") + shape(list[i]);
    return list.trailing_sep() ? s + sep : s;
}

std::string shape(const AngleBracketedArgs& args) {
    // The turbofish colons are part of the shape, so `Vec::<u8>` and `Vec<u8>` do not compare
    // equal.
    return std::string(args.colon2 ? "::" : "") + "<" + join(args.args, ", ") + ">";
}

std::string shape(const PathSegment& seg) {
    // The text of a raw identifier is stored without `r#`, and the `raw` flag restores it. Without
    // this, `r#type` would read like the keyword `type`.
    std::string s = (seg.ident.raw ? "r#" : "") + seg.ident.text;
    if (const auto* angle = seg.args.get_if<AngleBracketedArgs>()) s += shape(*angle);
    // Parentheses are printed even when the inputs are empty, so `FnOnce()` stays distinct from a
    // plain `FnOnce` that has no arguments.
    if (const auto* paren = seg.args.get_if<ParenthesizedArgs>()) {
        // The `..` of return-type notation is a flag beside the inputs, not an input, so
        // `method(..)` prints an empty join followed by the dots.
        s += "(" + join(paren->inputs, ", ") + (paren->dots ? ".." : "") + ")";
        if (paren->output.ty) s += " -> " + shape(*paren->output.ty);
    }
    return s;
}

// The segments are a punctuated list, so a `::` wrongly taken after the last one would show:
// `a::{b, c}` read as a simple path must give `a`, not `a::`.
std::string shape(const Path& path) { return std::string(path.leading_colon ? "::" : "") + join(path.segments, "::"); }

// Just the names of the bound lifetimes are printed; a trailing comma does not show. The space
// after `>` is part of the result, so callers can put the binder straight in front of `fn`, a
// trait path or a bounded type.
std::string shape(const BoundLifetimes& binder) {
    std::string s = "for<";
    for (size_t i = 0; i < binder.lifetimes.size(); ++i) s += (i ? ", " : "") + shape(binder.lifetimes[i].lifetime);
    return s + "> ";
}

// Lifetimes and `use<...>` are tried first, and whatever remains must be a trait bound, since
// `get` is called without a check. A new kind of bound needs its own branch above that call.
std::string shape(const TypeParamBound& bound) {
    if (const auto* lt = bound.kind.get_if<Lifetime>()) return shape(*lt);
    if (const auto* use = bound.kind.get_if<PreciseCapture>()) {
        std::string s = "use<";
        for (size_t i = 0; i < use->params.size(); ++i) {
            // A captured parameter is a lifetime or an identifier. `Self` in `use<'a, Self, T>`
            // takes the identifier arm like any type name.
            const CapturedParam& c = use->params[i];
            s += (i ? ", " : "") + (c.is<Lifetime>() ? shape(c.get<Lifetime>()) : tok::str(c.get<Ident>().text));
        }
        return s + ">";
    }
    const auto& tb = bound.kind.get<TraitBound>();
    // The parts go in source order: `?`, then the `for<...>` binder, then the path. Parentheses
    // close around all of them, so `(?Sized)` comes back as `(?Sized)` and not as `?(Sized)`.
    std::string s = std::string(tb.question ? "?" : "") + (tb.lifetimes ? shape(*tb.lifetimes) : "") + shape(tb.path);
    return tb.paren ? "(" + s + ")" : s;
}

std::string shape(const Bounds& bounds) { return join(bounds, " + "); }

std::string shape(const BareFnArg& arg) {
    // One `#` stands for any number of attributes, whatever they say, so `#[attr] x: u8` reads
    // `#x: u8`. An unnamed argument prints its type alone.
    return (arg.attrs.empty() ? "" : "#") + (arg.name ? arg.name->first.text + ": " : "") + shape(arg.ty);
}

// Qualifiers are added in the order Rust requires: binder, `unsafe`, `extern`, `fn`.
std::string shape(const TypeBareFn& fn) {
    std::string s = fn.lifetimes ? shape(*fn.lifetimes) : "";
    if (fn.unsafe_kw) s += "unsafe ";
    // The ABI name is optional and its text includes the quotes. Plain `extern fn` gives `extern
    // fn`, while a named one gives `extern "C" fn`.
    if (fn.abi) s += "extern " + (fn.abi->name ? fn.abi->name->text + " " : "");
    s += "fn(" + join(fn.inputs, ", ");
    if (fn.variadic) {
        // Keeps exactly one comma before the dots. If the comma in `fn(*const u8, ...)` is held as
        // the trailing separator of the inputs, `join` has already written it; with no inputs none
        // is wanted.
        s += (fn.inputs.empty() || fn.inputs.trailing_sep() ? "" : ", ");
        s += (fn.variadic->name ? fn.variadic->name->first.text + ": " : "") + "...";
    }
    s += ")";
    if (fn.output.ty) s += " -> " + shape(*fn.output.ty);
    return s;
}

// The words `tuple`, `paren`, `dyn`, `bare`, `impl`, `mac` and `group` name node kinds that would
// look alike in source. `(T)` gives `paren(T)` and `(T,)` gives `tuple(T, )`, so a row fails when
// the parser picks the wrong node even if the tokens print back correctly.
std::string shape(const Type& ty) {
    return pinlift::testing::describe_kind(
        [](const auto& t) -> std::string {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, TypePath>) {
                if (!t.qself) return shape(t.path);
                const QSelf& q = *t.qself;
                // No `::` is added after `>`, because the path behind a qualified self carries it
                // as its leading colon. `<T>::Assoc` is thus `<T>` followed by the path `::Assoc`.
                return "<" + shape(q.ty) + (q.trait_path ? " as " + shape(*q.trait_path) : "") + ">" + shape(t.path);
            }
            // References nest, so `&&T` is two of these nodes, one inside the other, and prints
            // one `&` for each.
            if constexpr (std::is_same_v<T, TypeReference>)
                return "&" + (t.lifetime ? shape(*t.lifetime) + " " : "") + (t.mut_kw ? "mut " : "") + shape(t.elem);
            if constexpr (std::is_same_v<T, TypePtr>)
                return std::string(t.const_kw ? "*const " : "*mut ") + shape(t.elem);
            if constexpr (std::is_same_v<T, TypeSlice>) return "[" + shape(t.elem) + "]";
            if constexpr (std::is_same_v<T, TypeArray>) return "[" + shape(t.elem) + "; " + shape(t.len) + "]";
            if constexpr (std::is_same_v<T, TypeTuple>) return "tuple(" + join(t.elems, ", ") + ")";
            if constexpr (std::is_same_v<T, TypeParen>) return "paren(" + shape(t.elem) + ")";
            if constexpr (std::is_same_v<T, TypeNever>) return "!";
            if constexpr (std::is_same_v<T, TypeInfer>) return "_";
            if constexpr (std::is_same_v<T, TypeBareFn>) return shape(t);
            // `bare` marks a trait object written without `dyn`, such as `Trait + Send`. A single
            // `Trait` without `dyn` stays a plain path, since nothing in its syntax sets it apart.
            if constexpr (std::is_same_v<T, TypeTraitObject>)
                return std::string(t.dyn_kw ? "dyn" : "bare") + "(" + shape(t.bounds) + ")";
            if constexpr (std::is_same_v<T, TypeImplTrait>) return "impl(" + shape(t.bounds) + ")";
            // The macro's arguments are left out of the shape, so `m!(a b c)` reads `mac m`.
            if constexpr (std::is_same_v<T, TypeMacro>) return "mac " + shape(t.mac.path);
            if constexpr (std::is_same_v<T, TypeGroup>) return "group(" + shape(t.elem) + ")";
        },
        ty.kind);
}

// ---- parsing helpers

using testing::parse_all;
using testing::prints_back;

// `Node` cannot be deduced from a function name or a lambda passed as a `std::function`, so
// callers of `parse_failure` name it explicitly.
template <class Node>
using Entry = std::function<Result<Node>(Parser&)>;

// Whether the tokens left after `p` are those of `expected`, an exact tail of the source.
::testing::AssertionResult rest_is(const Parser& p, const std::string& expected) {
    // Copies what lies from the parser's position to the end of its stream. An empty `expected`
    // therefore demands that the parser consumed everything.
    TokenStream rest(p.stream().begin() + static_cast<std::ptrdiff_t>(p.position()), p.stream().end());
    // Both sides are token streams, so the blanks in `expected` carry no meaning: `< T >` matches
    // the tail `<T>`.
    if (tok::equal(rest, testing::lex_ok(expected), false)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "left `" << tok::to_string(rest) << "`, expected `" << expected << "`";
}

bool same_tokens(const TokenStream& a, const std::string& b) { return tok::equal(a, testing::lex_ok(b), false); }

// A failed parse gives `<failed>`, which equals no expected shape. The row then fails with both
// strings shown and the loop goes on to the next one.
std::string type_shape(const std::string& src) {
    TokenStream tokens;
    Opt<Type> ty = parse_all<Type>(src, parse_type, &tokens);
    return ty ? shape(*ty) : "<failed>";
}

// The error of a failed parse and the source text at its span.
struct Failure {
    std::string message;
    // Empty when the input ended too early, and also when the parse succeeded, whether or not
    // tokens were left over.
    std::string at;
};

template <class Node>
Failure parse_failure(const std::string& src, Entry<Node> entry) {
    // The map is filled while lexing and is what later turns the error's span back into source
    // text.
    tok::SourceMap map;
    TokenStream tokens = testing::lex_ok(src, map);
    Parser p(tokens);
    Result<Node> r = entry(p);
    // A parse that stops early still counts as a failure: the message then comes from
    // `expect_end`. If nothing is left, `<parsed>` is returned, which matches no expected message
    // and so exposes input that should have been rejected.
    if (r.ok()) {
        if (p.eof()) return {"<parsed>", ""};
        Status end = p.expect_end();
        return {std::string(end.error().text()), ""};
    }
    // The range is a pair of offsets into the map's text, begin and end, while `substr` wants a
    // length, hence the subtraction below. The start of the first message is the place that is
    // tested.
    auto [begin, end] = map.range(r.error().messages.front().start);
    return {std::string(r.error().text()), map.text.substr(begin, end - begin)};
}

// ---- types

struct ShapeCase {
    const char* src;
    const char* shape;
};

TEST(ParseType, Shapes) {
    // Where `+` binds shows in the expected shapes. In `dyn Fn() -> u8 + Send + Sync` the last two
    // are further bounds of the object; had the return type swallowed them, the shape would read
    // `-> bare(u8 + Send + Sync)`.
    const ShapeCase cases[] = {
        {"u8", "u8"},
        {"::std::vec::Vec<u8>", "::std::vec::Vec<u8>"},
        {"Vec<Vec<u8>>", "Vec<Vec<u8>>"},
        {"Vec::<u8>", "Vec::<u8>"},
        {"r#type", "r#type"},
        {"Self::Item", "Self::Item"},
        {"crate::a::B", "crate::a::B"},
        {"super::X", "super::X"},
        {"self::X", "self::X"},
        {"HashMap<K, V,>", "HashMap<K, V, >"},
        {"<T as Trait>::Assoc", "<T as Trait>::Assoc"},
        {"<T>::Assoc", "<T>::Assoc"},
        {"<<T as A>::B as C>::D", "<<T as A>::B as C>::D"},
        {"<Vec<T> as IntoIterator>::Item", "<Vec<T> as IntoIterator>::Item"},
        {"&'a mut T", "&'a mut T"},
        {"&&T", "&&T"},
        {"&&&mut &'a T", "&&&mut &'a T"},
        {"*const T", "*const T"},
        {"*mut *const u8", "*mut *const u8"},
        {"[T]", "[T]"},
        {"[u8; 4]", "[u8; 4]"},
        {"()", "tuple()"},
        {"(T,)", "tuple(T, )"},
        {"(A, B)", "tuple(A, B)"},
        {"(T)", "paren(T)"},
        {"(dyn A + B)", "paren(dyn(A + B))"},
        {"!", "!"},
        {"_", "_"},
        {"fn()", "fn()"},
        {"fn(u8) -> u8", "fn(u8) -> u8"},
        {"unsafe extern \"C\" fn(*const u8, ...) -> i32", "unsafe extern \"C\" fn(*const u8, ...) -> i32"},
        {"extern fn(x: u8, _: u16)", "extern fn(x: u8, _: u16)"},
        {"extern \"C\" fn(fmt: *const u8, args: ...)", "extern \"C\" fn(fmt: *const u8, args: ...)"},
        {"fn(#[attr] x: u8)", "fn(#x: u8)"},
        {"for<'a> fn(&'a u8) -> &'a u8", "for<'a> fn(&'a u8) -> &'a u8"},
        {"for<'a, 'b> unsafe fn(&'a u8, &'b u8)", "for<'a, 'b> unsafe fn(&'a u8, &'b u8)"},
        {"dyn Trait", "dyn(Trait)"},
        {"dyn A + B + 'a", "dyn(A + B + 'a)"},
        {"dyn 'a + Send", "dyn('a + Send)"},
        {"dyn for<'a> Fn(&'a u8) -> bool + Send", "dyn(for<'a> Fn(&'a u8) -> bool + Send)"},
        {"Box<dyn Fn() -> u8 + Send + Sync>", "Box<dyn(Fn() -> u8 + Send + Sync)>"},
        {"Box<Trait + Send>", "Box<bare(Trait + Send)>"},
        {"impl Trait", "impl(Trait)"},
        {"impl A + B", "impl(A + B)"},
        {"impl Fn() -> T + Send", "impl(Fn() -> T + Send)"},
        {"impl Iterator<Item = impl Trait>", "impl(Iterator<Item=impl(Trait)>)"},
        {"impl Sized + use<'a, T>", "impl(Sized + use<'a, T>)"},
        {"impl ?Sized", "impl(?Sized)"},
        {"impl (Trait) + (?Sized)", "impl((Trait) + (?Sized))"},
        {"&impl Trait", "&impl(Trait)"},
        {"&dyn Trait", "&dyn(Trait)"},
        {"m!(a b c)", "mac m"},
        {"a::m![x]", "mac a::m"},
        {"Fn(A, B) -> C", "Fn(A, B) -> C"},
        {"FnOnce()", "FnOnce()"},
        {"fn() -> fn() -> u8", "fn() -> fn() -> u8"},
        {"Option<&'static str>", "Option<&'static str>"},
    };
    // The source goes into the failure message because every row shares this one line.
    for (const ShapeCase& c : cases) EXPECT_EQ(type_shape(c.src), c.shape) << c.src;
}

TEST(ParseType, GenericArgumentKinds) {
    // A leading name does not settle the kind. `Item<Vec<u8>>` is a type argument until `=` or `:`
    // follows its own arguments, and after `=` a type makes it an associated type while a literal,
    // as in `N = 3`, makes it an associated constant.
    const ShapeCase cases[] = {
        {"A<'a, T>", "A<'a, T>"},
        {"A<3>", "A<const 3>"},
        {"A<-1>", "A<const - 1>"},
        {"A<true>", "A<const true>"},
        {"A<{ N + 1 }>", "A<const {block}>"},
        {"A<N>", "A<N>"},
        {"A<Item = T>", "A<Item=T>"},
        {"A<Item<'a> = &'a T>", "A<Item<'a>=&'a T>"},
        {"A<Item<Vec<u8>> = T>", "A<Item<Vec<u8>>=T>"},
        {"A<N = 3>", "A<N=const 3>"},
        {"A<Item: Clone + 'a>", "A<Item: Clone + 'a>"},
        {"A<Item<T>: Clone>", "A<Item<T>: Clone>"},
        {"A<B<C>, D::E>", "A<B<C>, D::E>"},
        {"A<fn() -> u8, B>", "A<fn() -> u8, B>"},
        {"A<B<Fn() -> u8>>", "A<B<Fn() -> u8>>"},
        {"A<>", "A<>"},
        // Return-type notation, behind a feature: a bound on what a method returns.
        {"A<method(..): Send>", "A<method(..): Send>"},
        {"A<Item = u8, call(..): Send + 'static>", "A<Item=u8, call(..): Send + 'static>"},
    };
    for (const ShapeCase& c : cases) EXPECT_EQ(type_shape(c.src), c.shape) << c.src;
}

// The parser takes what is its own and leaves the rest: `+` after `&T`, `>=` after `Vec<u8>`.
TEST(ParseType, StopsBeforeWhatIsNotItsOwn) {
    struct Case {
        const char* src;
        // Selects the entry point. With `true` the parser takes one bound and leaves the rest:
        // `impl A + B` ends before `+ B`, whereas `parse_type` takes both bounds.
        bool no_bounds;
        const char* shape;
        const char* rest;
    };
    // Several rows turn on one character of a longer operator. `Vec<u8>= x` must use the `>` and
    // leave the `=`, `u8 <= x` must not open an argument list, and `T != x` must not be read as a
    // macro call `T!`. In `&dyn A + B` the referent takes a single bound even through
    // `parse_type`.
    const Case cases[] = {
        {"&dyn A + B", false, "&dyn(A)", "+ B"},
        {"u8 + 1", true, "u8", "+ 1"},
        {"impl A + B", true, "impl(A)", "+ B"},
        {"Vec<u8>= x", false, "Vec<u8>", "= x"},
        {"Vec<u8>> 1", false, "Vec<u8>", "> 1"},
        {"T {}", false, "T", "{}"},
        {"fn() -> u8 + Send", false, "fn() -> u8", "+ Send"},
        {"u8 <= x", true, "u8", "<= x"},
        {"T != x", true, "T", "!= x"},
    };
    for (const Case& c : cases) {
        TokenStream tokens = testing::lex_ok(c.src);
        Parser p(tokens);
        Result<Type> r = c.no_bounds ? parse_type_no_bounds(p) : parse_type(p);
        // Must be an assertion that ends the test: the lines below read the result's value, which
        // a failed parse does not have.
        ASSERT_TRUE(r.ok()) << c.src << ": " << r.error().text();
        EXPECT_EQ(shape(*r), c.shape) << c.src;
        EXPECT_TRUE(rest_is(p, c.rest)) << c.src;
        // The node is compared with the consumed tokens alone, since the tail belongs to someone
        // else.
        EXPECT_TRUE(prints_back(*r, p.tokens_since(0))) << c.src;
    }
}

TEST(ParseType, InvisibleGroup) {
    // How macro_rules hands a `$t:ty` on: the type inside an invisible group.
    TokenStream inner = testing::lex_ok("Vec<u8>");
    // Built by hand because an invisible group has no spelling in source text for the lexer to
    // read.
    TokenStream tokens = {TokenTree::group(tok::Delimiter::None, inner, Span::call_site(), Span::call_site())};
    // The comma gives the parser something to stop at, which shows that the group was taken as one
    // token and nothing behind it was touched.
    tokens.push_back(TokenTree(Punct{',', tok::Spacing::Alone, Span::call_site()}));
    Parser p(tokens);
    Result<Type> r = parse_type(p);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(shape(*r), "group(Vec<u8>)");
    EXPECT_TRUE(p.peek_punct(','));
}

TEST(ParseType, ReturnType) {
    TokenStream tokens = testing::lex_ok("-> impl Future<Output = u8> + Send {}");
    Parser p(tokens);
    Result<ReturnType> r = parse_return_type(p);
    ASSERT_TRUE(r.ok()) << r.error().text();
    ASSERT_TRUE(r->ty.has_value());
    // Here `+ Send` does belong to the return type, because `impl` accepts a list of bounds. The
    // brace of the function body is left for the caller.
    EXPECT_EQ(shape(*r->ty), "impl(Future<Output=u8> + Send)");
    EXPECT_TRUE(p.peek_group(tok::Delimiter::Brace));

    TokenStream none = testing::lex_ok("{}");
    Parser q(none);
    Result<ReturnType> empty = parse_return_type(q);
    ASSERT_TRUE(empty.ok());
    // A missing arrow is a valid result, not an error, and the parser must not move, so a caller
    // can ask for a return type wherever one may stand.
    EXPECT_FALSE(empty->arrow.has_value());
    EXPECT_EQ(q.position(), 0u);
}

TEST(ParseType, Errors) {
    struct Case {
        const char* src;
        const char* message;
        const char* at;
    };
    // Rows with an empty `at` ran out of input; the others name the token that did not fit. `dyn`
    // needs at least one bound, although a bare bound list may be empty, and in `fn(..., u8)` the
    // blame falls on `u8` rather than on the comma before it.
    const Case cases[] = {
        {"", "unexpected end of input, expected type", ""},
        {"&'a mut", "unexpected end of input, expected type", ""},
        {"*u8", "expected `const` or `mut`", "u8"},
        {"Vec<u8 u16>", "expected `>`", "u16"},
        {"Vec<u8", "unexpected end of input, expected `>`", ""},
        {"(u8 u16)", "unexpected token", "u16"},
        {"[u8 u16]", "expected `;`", "u16"},
        {"dyn", "unexpected end of input, expected trait bound", ""},
        {"impl ,", "expected trait bound", ","},
        {"fn(..., u8)", "unexpected token", "u8"},
        {"<T as Tr>", "unexpected end of input, expected `::`", ""},
        {"<T as Tr>::", "unexpected end of input, expected identifier", ""},
        {"a::fn", "expected identifier", "fn"},
        {"for<'a> 3", "expected `fn` or a trait", "3"},
        {"=", "expected type", "="},
        {"Fn(u8) -> ", "unexpected end of input, expected type", ""},
    };
    for (const Case& c : cases) {
        Failure f = parse_failure<Type>(c.src, parse_type);
        EXPECT_EQ(f.message, c.message) << c.src;
        EXPECT_EQ(f.at, c.at) << c.src;
    }
}

// Deep nesting fails with an error instead of exhausting the stack.
TEST(ParseType, NestingTooDeep) {
    // The four sources nest in different ways: reference prefixes, generic arguments, parentheses
    // and return types. Each way of recursing has to count towards the depth limit, so one that
    // does not would show up here alone.
    std::string refs(100000, '&');
    std::string vecs;
    for (int i = 0; i < 1000; ++i) vecs += "Vec<";
    // The thousand closing brackets make the source well formed, so depth is the sole reason to
    // reject it.
    vecs += "u8" + std::string(1000, '>');
    std::string tuples = std::string(1000, '(') + "u8" + std::string(1000, ')');
    std::string fns;
    for (int i = 0; i < 2000; ++i) fns += "fn() -> ";
    for (const std::string& src : {refs + "u8", vecs, tuples, fns + "u8"}) {
        Failure f = parse_failure<Type>(src, parse_type);
        // The message shows just the first twenty characters, as the longest source has over a
        // hundred thousand.
        EXPECT_EQ(f.message, "nesting too deep") << src.substr(0, 20);
    }
    // Moderately deep types are fine.
    std::string ok;
    for (int i = 0; i < 50; ++i) ok += "Vec<";
    // Each level adds `Vec<` and `>`, five characters, and the core `u8` adds two: 50 * 5 + 2 =
    // 252. A failed parse would give the eight characters of `<failed>` instead.
    EXPECT_EQ(type_shape(ok + "u8" + std::string(50, '>')).size(), 50 * 5 + 2);
}

// ---- paths

TEST(ParsePath, Styles) {
    struct Case {
        const char* src;
        PathStyle style;
        const char* shape;
        const char* rest;
    };
    // In expression style `<` opens arguments just after `::`, so `Vec<u8>` ends at `Vec` and
    // leaves a possible comparison. Type style accepts both `<` and parentheses. Simple style
    // takes no arguments, and it has to look past `::` before using it, since `{` or `*` may
    // follow in an import.
    const Case cases[] = {
        {"a::b::<T>::c", PathStyle::Expr, "a::b::<T>::c", ""},
        {"Vec<u8>", PathStyle::Expr, "Vec", "<u8>"},
        {"Vec::<u8>::new()", PathStyle::Expr, "Vec::<u8>::new", "()"},
        {"f(x)", PathStyle::Expr, "f", "(x)"},
        {"Vec<u8>::new", PathStyle::Type, "Vec<u8>::new", ""},
        {"Fn(u8)", PathStyle::Type, "Fn(u8)", ""},
        {"a::b<T>", PathStyle::Simple, "a::b", "< T >"},
        {"::a::b", PathStyle::Simple, "::a::b", ""},
        {"a::{b, c}", PathStyle::Simple, "a", "::{b, c}"},
        {"a::*", PathStyle::Simple, "a", "::*"},
    };
    for (const Case& c : cases) {
        TokenStream tokens = testing::lex_ok(c.src);
        Parser p(tokens);
        Result<Path> r = parse_path(p, c.style);
        ASSERT_TRUE(r.ok()) << c.src << ": " << r.error().text();
        EXPECT_EQ(shape(*r), c.shape) << c.src;
        EXPECT_TRUE(rest_is(p, c.rest)) << c.src;
        EXPECT_TRUE(prints_back(*r, p.tokens_since(0))) << c.src;
    }
}

TEST(ParsePath, QualifiedPathTakesTheColonsAsLeading) {
    TokenStream tokens;
    // The lambda is there to fix the style, because `parse_all` calls its parser with the parser
    // object alone.
    auto r = parse_all<std::pair<Opt<QSelf>, Path>>(
        "<T as Tr>::f::<u8>", [](Parser& p) { return parse_qpath(p, PathStyle::Expr); }, &tokens);
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(r->first.has_value());
    EXPECT_EQ(shape(r->first->ty), "T");
    EXPECT_EQ(shape(*r->first->trait_path), "Tr");
    // Both the printer of shapes and other users of a qualified path rely on this split: the
    // colons after `>` sit in the path, not in the qualified self.
    EXPECT_TRUE(r->second.leading_colon.has_value());
    EXPECT_EQ(shape(r->second), "::f::<u8>");
}

// ---- attributes and visibility

TEST(ParseAttribute, OuterAndInner) {
    TokenStream tokens =
        testing::lex_ok("#![inner] #[derive(Debug)] #[doc = \"x\"] #[unsafe(no_mangle)] #[a::b] #[r#try] fn");
    Parser p(tokens);
    // Inner attributes are read first because they come first in the source. The call has to stop
    // at the first `#` without `!`, leaving five outer ones for the next call.
    Result<List<Attribute>> inner = parse_inner_attributes(p);
    ASSERT_TRUE(inner.ok());
    ASSERT_EQ(inner->size(), 1u);
    EXPECT_TRUE((*inner)[0].bang.has_value());
    EXPECT_EQ(shape((*inner)[0].path), "inner");
    EXPECT_TRUE((*inner)[0].rest.empty());

    Result<List<Attribute>> outer = parse_outer_attributes(p);
    ASSERT_TRUE(outer.ok()) << outer.error().text();
    ASSERT_EQ(outer->size(), 5u);
    // The two arrays run in parallel, one entry per outer attribute. `unsafe` shows that an
    // attribute's path may be a keyword, and the rest keeps its delimiters or its `=` as written.
    const char* paths[] = {"derive", "doc", "unsafe", "a::b", "r#try"};
    const char* rests[] = {"(Debug)", "= \"x\"", "(no_mangle)", "", ""};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_FALSE((*outer)[i].bang.has_value());
        EXPECT_EQ(shape((*outer)[i].path), paths[i]);
        EXPECT_TRUE(same_tokens((*outer)[i].rest, rests[i])) << paths[i];
    }
    EXPECT_TRUE(p.peek_keyword("fn"));
    // `#![inner]` is three tokens, `#`, `!` and one bracket group, so the outer attributes start
    // at index 3. They end one before the end, where `fn` stands.
    EXPECT_TRUE(prints_back(*inner, TokenStream(tokens.begin(), tokens.begin() + 3)));
    EXPECT_TRUE(prints_back(*outer, TokenStream(tokens.begin() + 3, tokens.end() - 1)));
}

TEST(ParseAttribute, DocCommentArrivesAsAttribute) {
    // The newline ends the comment; without it `fn` would be part of the text and nothing would be
    // left to peek at.
    TokenStream tokens = testing::lex_ok("/// hello\nfn");
    Parser p(tokens);
    Result<List<Attribute>> attrs = parse_outer_attributes(p);
    ASSERT_TRUE(attrs.ok());
    ASSERT_EQ(attrs->size(), 1u);
    EXPECT_EQ(shape((*attrs)[0].path), "doc");
    EXPECT_TRUE(p.peek_keyword("fn"));
}

TEST(ParseAttribute, Errors) {
    // The end of the bracket group counts as the end of input, so an empty attribute reports that
    // even though `]` follows in the source.
    EXPECT_EQ(parse_failure<Attribute>("#[]", parse_attribute).message, "unexpected end of input, expected identifier");
    EXPECT_EQ(parse_failure<Attribute>("#(x)", parse_attribute).message, "expected square brackets");
}

TEST(ParseVisibility, Forms) {
    struct Case {
        const char* src;
        bool pub;
        const char* restriction;  // nullptr: none
        const char* rest;
    };
    // The parser must look inside the parentheses before it takes them. `(crate)` restricts
    // because the keyword fills the group, while `(crate::A)` is a field type, so the group stays
    // in the rest.
    const Case cases[] = {
        {"fn", false, nullptr, "fn"},
        {"pub fn", true, nullptr, "fn"},
        {"pub(crate) fn", true, "(crate)", "fn"},
        {"pub(self) fn", true, "(self)", "fn"},
        {"pub(super) fn", true, "(super)", "fn"},
        {"pub(in crate::a) fn", true, "(in crate::a)", "fn"},
        // A tuple struct field list after `pub` is not a restriction.
        {"pub (A, B)", true, nullptr, "(A, B)"},
        {"pub (crate::A)", true, nullptr, "(crate::A)"},
        {"pub (A)", true, nullptr, "(A)"},
    };
    for (const Case& c : cases) {
        TokenStream tokens = testing::lex_ok(c.src);
        Parser p(tokens);
        Result<Visibility> r = parse_visibility(p);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r->pub_kw.has_value(), c.pub) << c.src;
        EXPECT_EQ(r->restriction.has_value(), c.restriction != nullptr) << c.src;
        // Both are checked again because the expectation above does not end the test. A mismatch
        // would otherwise read an absent restriction or build a string from a null pointer.
        if (r->restriction && c.restriction) {
            // The restriction is one token, the whole parenthesised group, so it is wrapped in a
            // stream to be compared.
            EXPECT_TRUE(same_tokens({*r->restriction}, c.restriction)) << c.src;
        }
        EXPECT_TRUE(rest_is(p, c.rest)) << c.src;
        EXPECT_TRUE(prints_back(*r, p.tokens_since(0))) << c.src;
    }
}

// ---- generics, where-clauses and bounds

std::string shape(const GenericParam& param) {
    return pinlift::testing::describe_kind(
        [](const auto& g) -> std::string {
            using T = std::decay_t<decltype(g)>;
            std::string s = g.attrs.empty() ? "" : "#";
            if constexpr (std::is_same_v<T, LifetimeParam>) {
                s += shape(g.lifetime);
                // The colon decides, not the bounds, so a colon with nothing behind it stays
                // visible: `<T:>` reads `T: ` in the type branch below, while `<T>` reads `T`.
                if (g.colon) s += ": " + join(g.bounds, " + ");
            } else if constexpr (std::is_same_v<T, TypeParam>) {
                s += g.ident.text;
                if (g.colon) s += ": " + shape(g.bounds);
                if (g.default_) s += " = " + shape(*g.default_);
            } else {
                s += "const " + g.ident.text + ": " + shape(g.ty);
                if (g.default_) s += " = " + shape(*g.default_);
            }
            return s;
        },
        param.kind);
}

std::string shape(const WherePredicate& pred) {
    // Lifetime predicates are tried first; the rest must be type predicates, as `get` is called
    // without a check.
    if (const auto* lt = pred.kind.get_if<PredicateLifetime>())
        return shape(lt->lifetime) + ": " + join(lt->bounds, " + ");
    const auto& ty = pred.kind.get<PredicateType>();
    return (ty.lifetimes ? shape(*ty.lifetimes) : "") + shape(ty.bounded_ty) + ": " + shape(ty.bounds);
}

TEST(ParseGenerics, Params) {
    const ShapeCase cases[] = {
        {"<>", ""},
        {"<'a, 'b: 'a + 'c, T>", "'a, 'b: 'a + 'c, T"},
        {"<'a: 'b +>", "'a: 'b + "},
        {"<T: Clone + 'a = Vec<u8>, U>", "T: Clone + 'a = Vec<u8>, U"},
        {"<T:>", "T: "},
        {"<T: ?Sized + for<'a> Fn(&'a u8)>", "T: ?Sized + for<'a> Fn(&'a u8)"},
        {"<const N: usize = 3, const M: u8 = { 1 },>", "const N: usize = 3, const M: u8 = {block}, "},
        {"<#[a] 'a, #[cfg(x)] T, #[b] const C: bool>", "#'a, #T, #const C: bool"},
        {"<T: Iterator<Item = u8>>", "T: Iterator<Item=u8>"},
    };
    for (const ShapeCase& c : cases) {
        TokenStream tokens;
        Opt<Generics> g = parse_all<Generics>(c.src, parse_generics, &tokens);
        ASSERT_TRUE(g.has_value()) << c.src;
        // The parameters are joined without their angle brackets, so `<>` gives an empty string.
        // Absent generics would give the same, which is why the next test looks at `lt` instead.
        EXPECT_EQ(join(g->params, ", "), c.shape) << c.src;
    }
}

TEST(ParseGenerics, AbsentAndErrors) {
    TokenStream tokens = testing::lex_ok("(x)");
    Parser p(tokens);
    Result<Generics> g = parse_generics(p);
    ASSERT_TRUE(g.ok());
    EXPECT_FALSE(g->lt.has_value());
    // Absent generics consume nothing, which leaves `(x)` for the caller to parse as a parameter
    // list.
    EXPECT_EQ(p.position(), 0u);

    Failure f = parse_failure<Generics>("<3>", parse_generics);
    EXPECT_EQ(f.message, "expected one of: lifetime, `const`, identifier");
    EXPECT_EQ(f.at, "3");
    EXPECT_EQ(parse_failure<Generics>("<T U>", parse_generics).at, "U");
}

TEST(ParseWhereClause, PredicatesAndStops) {
    struct Case {
        const char* src;
        const char* shape;
        const char* rest;
    };
    // The list ends at `{`, `;` or `=`, whatever precedes it. Trailing separators of both levels
    // can meet: `T: A +,` gives `T: A + ` from the bounds and then `, ` from the predicates, hence
    // `T: A + , `.
    const Case cases[] = {
        {"where T: Clone, 'a: 'b + 'c, {}", "T: Clone, 'a: 'b + 'c, ", "{}"},
        {"where for<'a> F: Fn(&'a u8) -> &'a u8 ;", "for<'a> F: Fn(&'a u8) -> &'a u8", ";"},
        {"where Self: Sized = u8;", "Self: Sized", "= u8;"},
        {"where Vec<T>: Debug + Send {}", "Vec<T>: Debug + Send", "{}"},
        {"where <T as Tr>::X: Copy {}", "<T as Tr>::X: Copy", "{}"},
        {"where {}", "", "{}"},
        {"where T: {}", "T: ", "{}"},
        {"where T: A +, {}", "T: A + , ", "{}"},
        {"where T::method(..): Send {}", "T::method(..): Send", "{}"},
    };
    for (const Case& c : cases) {
        TokenStream tokens = testing::lex_ok(c.src);
        Parser p(tokens);
        Result<Opt<WhereClause>> r = parse_where_clause(p);
        ASSERT_TRUE(r.ok()) << c.src << ": " << r.error().text();
        // `where {}` must give a clause with no predicates, not an absent one, since the keyword
        // was consumed and has to be printed back.
        ASSERT_TRUE(r->has_value());
        EXPECT_EQ(join((*r)->predicates, ", "), c.shape) << c.src;
        EXPECT_TRUE(rest_is(p, c.rest)) << c.src;
        EXPECT_TRUE(prints_back(*r, p.tokens_since(0))) << c.src;
    }
    TokenStream none = testing::lex_ok("{}");
    Parser p(none);
    Result<Opt<WhereClause>> r = parse_where_clause(p);
    ASSERT_TRUE(r.ok());
    // Without the keyword the parse succeeds with no clause, which is how callers tell it from an
    // empty one.
    EXPECT_FALSE(r->has_value());

    Failure f = parse_failure<Opt<WhereClause>>("where T Clone", parse_where_clause);
    EXPECT_EQ(f.message, "expected `:`");
    EXPECT_EQ(f.at, "Clone");
    EXPECT_EQ(parse_failure<Opt<WhereClause>>("where 'a 'b", parse_where_clause).message, "expected `:`");
}

TEST(ParseBounds, ListsStopAtForeignTokens) {
    struct Case {
        const char* src;
        const char* shape;
        const char* rest;
    };
    // An empty list is accepted and a trailing `+` is kept. In `Fn(u8) -> u8 + Send` the `+`
    // returns to the outer list, giving two bounds; otherwise the shape would end in `bare(u8 +
    // Send)`.
    const Case cases[] = {
        {"Send + Sync + 'static {}", "Send + Sync + 'static", "{}"},
        {"?Sized, T", "?Sized", ", T"},
        {"(?Sized) + (for<'a> Tr<'a>) = X", "(?Sized) + (for<'a> Tr<'a>)", "= X"},
        {"use<'a, Self, T> + Sized;", "use<'a, Self, T> + Sized", ";"},
        {"::core::marker::Send>", "::core::marker::Send", ">"},
        {"Fn(u8) -> u8 + Send", "Fn(u8) -> u8 + Send", ""},
        {"A + B +", "A + B + ", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        TokenStream tokens = testing::lex_ok(c.src);
        Parser p(tokens);
        Result<Bounds> r = parse_bounds(p);
        ASSERT_TRUE(r.ok()) << c.src << ": " << r.error().text();
        EXPECT_EQ(shape(*r), c.shape) << c.src;
        EXPECT_TRUE(rest_is(p, c.rest)) << c.src;
        EXPECT_TRUE(prints_back(*r, p.tokens_since(0))) << c.src;
    }
    // `parse_bound` reads exactly one bound and, unlike the list, cannot come back empty.
    // Parentheses also hold just one, so `(Send Sync)` fails at the second name.
    EXPECT_EQ(parse_failure<TypeParamBound>("?3", parse_bound).message, "expected trait bound");
    EXPECT_EQ(parse_failure<TypeParamBound>("(Send Sync)", parse_bound).message, "unexpected token");
    EXPECT_EQ(parse_failure<TypeParamBound>("use<3>", parse_bound).at, "3");
}

// Every strict and reserved keyword of Rust 2021 (and `_`), and names that only resemble one:
// a prefix, an extension, another case, a contextual or edition-dependent word, and words that
// share a keyword's length, first and middle letters, so land in its slot of the lookup.
TEST(Parser, KeywordsAreRustsReservedWords) {
    const char* keywords[] = {
        "Self",    "_",        "abstract", "as",    "async",    "await", "become", "box",    "break",
        "const",   "continue", "crate",    "do",    "dyn",      "else",  "enum",   "extern", "false",
        "final",   "fn",       "for",      "if",    "impl",     "in",    "let",    "loop",   "macro",
        "match",   "mod",      "move",     "mut",   "override", "priv",  "pub",    "ref",    "return",
        "self",    "static",   "struct",   "super", "trait",    "true",  "type",   "typeof", "unsafe",
        "unsized", "use",      "virtual",  "where", "while",    "yield",
    };
    for (const char* word : keywords) EXPECT_TRUE(is_keyword(word)) << word;
    // Near misses show that the whole word is compared after the lookup. `Sclf` differs from
    // `Self` in its second letter, and `mux` from `mut` in its last. The empty string must be
    // refused although it has no letters to look up.
    const char* names[] = {
        "",      "a",   "__",    "self_",       "SELF",     "Selfie",   "selfs", "abstracts", "continued", "overrid",
        "asy",   "try", "union", "macro_rules", "raw",      "gen",      "safe",  "dyn_",      "x",         "unsizedx",
        "wheel", "fox", "Sclf",  "mux",         "overrode", "abstrac_", "asynx", "typo",
    };
    for (const char* word : names) EXPECT_FALSE(is_keyword(word)) << word;
}

}  // namespace
}  // namespace pinlift::syntax
