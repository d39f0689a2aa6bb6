// Tests of the expression, block and statement parsers: precedence, statement boundaries, round trips, errors and depth.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <vector>

#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "syntax/visit_mut.hpp"
#include "test_util.hpp"

namespace pinlift::syntax {
namespace {

using testing::parse_all;

// ---- a fully parenthesised rendering of an expression's tree

template <class Node>
TokenStream printed(const Node& node) {
    return to_tokens(node);
}

// Goes through the token printer rather than the source, so spacing is the printer's: the input
// `m!(x)` comes back as `m ! (x)` and `*const T` as `* const T`. Expected shapes in the tables
// below have to use that spacing.
template <class Node>
std::string text(const Node& node) {
    return tok::to_string(printed(node));
}

// Declared early because the list and optional helpers call it while the definition further down
// calls them; the recursion runs through all of them.
std::string shape(const Expr& e);

// Separators are put in front of every element but the first and never read from the list, so a
// trailing comma leaves no trace: `f(a, b,)` and `f(a, b)` have the same shape.
std::string shape_list(const Punctuated<Expr>& list) {
    std::string s;
    for (size_t i = 0; i < list.size(); ++i) s += (i ? ", " : "") + shape(list[i]);
    return s;
}

// A member is either a name or a literal; the second line relies on there being no third kind.
// Literal text is kept as lexed, so `x.0.1` (one field, member `0.1`) and `x.0 .1` (two nested
// fields) both render as `x.0.1`. The shape cannot tell them apart, which is why a separate test
// looks at the member itself.
std::string shape_member(const Member& m) {
    if (const auto* id = m.kind.get_if<Ident>()) return id->text;
    return m.kind.get<Literal>().text;
}

// An absent operand becomes nothing, so an open range shows on which side it is open: `a..` gives
// `(a..)` and `..` gives `(..)`.
std::string shape_opt(const Opt<Expr>& e) { return e ? shape(*e) : ""; }

// Operators become `(l op r)`; postfix forms stay as written around their shaped operands; the
// block-like and keyword forms show their kind.
std::string shape(const Expr& e) {
    // Outer attributes are shown by their number, not their content: `#[cfg(a)] x` becomes `#1 x`.
    // This is enough to see which node they were attached to.
    std::string attrs = e.attrs.empty() ? "" : "#" + std::to_string(e.attrs.size()) + " ";
    return attrs +
           pinlift::testing::describe_kind(
               [](const auto& n) -> std::string {
                   using T = std::decay_t<decltype(n)>;
                   // Leaf forms have no operands to parenthesise, so they are printed as tokens.
                   // Each branch of this chain is compiled only for its own node type, which lets
                   // it use fields the other types lack; a new expression kind needs a branch here
                   // to get a shape.
                   if constexpr (std::is_same_v<T, ExprLit> || std::is_same_v<T, ExprPath> ||
                                 std::is_same_v<T, ExprMacro> || std::is_same_v<T, ExprInfer>) {
                       // The node is wrapped again with an empty attribute list because the prefix
                       // above already counts the attributes; printing `e` itself would show them
                       // a second time.
                       Expr copy{{}, n};
                       return text(copy);
                   }
                   // Compound assignments come through here as well, since the assignment branch
                   // below writes only a plain `=`. `a += b -= c` is therefore two nested binary
                   // nodes, `(a += (b -= c))`.
                   if constexpr (std::is_same_v<T, ExprBinary>)
                       return "(" + shape(n.left) + " " + n.op.text() + " " + shape(n.right) + ")";
                   if constexpr (std::is_same_v<T, ExprAssign>)
                       return "(" + shape(n.left) + " = " + shape(n.right) + ")";
                   if constexpr (std::is_same_v<T, ExprRange>)
                       return "(" + shape_opt(n.start) + n.limits.text() + shape_opt(n.end) + ")";
                   if constexpr (std::is_same_v<T, ExprUnary>)
                       return "(" + std::string(1, n.op.ch) + shape(n.expr) + ")";
                   // Each reference node adds one `&`, so the single token run `&&x` must show as
                   // two nodes, `(&(&x))`.
                   if constexpr (std::is_same_v<T, ExprReference>)
                       return std::string("(&") + (n.mut_kw ? "mut " : "") + shape(n.expr) + ")";
                   if constexpr (std::is_same_v<T, ExprRawAddr>)
                       return "(&raw " + n.mutability.text + " " + shape(n.expr) + ")";
                   if constexpr (std::is_same_v<T, ExprCast>) return "(" + shape(n.expr) + " as " + text(n.ty) + ")";
                   if constexpr (std::is_same_v<T, ExprTry>) return shape(n.expr) + "?";
                   if constexpr (std::is_same_v<T, ExprAwait>) return shape(n.base) + ".await";
                   if constexpr (std::is_same_v<T, ExprField>) return shape(n.base) + "." + shape_member(n.member);
                   if constexpr (std::is_same_v<T, ExprMethodCall>)
                       return shape(n.receiver) + "." + n.method.text + (n.turbofish ? text(*n.turbofish) : "") + "(" +
                              shape_list(n.args) + ")";
                   if constexpr (std::is_same_v<T, ExprCall>) return shape(n.func) + "(" + shape_list(n.args) + ")";
                   if constexpr (std::is_same_v<T, ExprIndex>) return shape(n.expr) + "[" + shape(n.index) + "]";
                   if constexpr (std::is_same_v<T, ExprParen>) return "paren(" + shape(n.expr) + ")";
                   // Kept distinct from `paren`: this node stands for an invisible group, which
                   // the source never spells, and a test that mixed the two up would miss a lost
                   // or invented pair of parentheses.
                   if constexpr (std::is_same_v<T, ExprGroup>) return "group(" + shape(n.expr) + ")";
                   if constexpr (std::is_same_v<T, ExprTuple>) return "tuple(" + shape_list(n.elems) + ")";
                   if constexpr (std::is_same_v<T, ExprArray>) return "[" + shape_list(n.elems) + "]";
                   if constexpr (std::is_same_v<T, ExprRepeat>) return "[" + shape(n.expr) + "; " + shape(n.len) + "]";
                   if constexpr (std::is_same_v<T, ExprLet>) return "(let " + text(n.pat) + " = " + shape(n.expr) + ")";
                   // Only the parameter patterns are shown, not their types: `|x: &'a u8| *x`
                   // gives `(closure x => (*x))`. The body is shaped, so the rendering shows how
                   // far the closure reaches to the right.
                   if constexpr (std::is_same_v<T, ExprClosure>) {
                       std::string s = "(closure";
                       for (size_t i = 0; i < n.params.size(); ++i) s += " " + text(n.params[i].pat);
                       return s + (n.output.ty ? " -> " + text(*n.output.ty) : "") + " => " + shape(n.body) + ")";
                   }
                   if constexpr (std::is_same_v<T, ExprBreak>)
                       return "(break" + (n.label ? " '" + n.label->ident.text : "") +
                              (n.expr ? " " + shape(*n.expr) : "") + ")";
                   if constexpr (std::is_same_v<T, ExprReturn>)
                       return "(return" + (n.expr ? " " + shape(*n.expr) : "") + ")";
                   if constexpr (std::is_same_v<T, ExprYield>)
                       return "(yield" + (n.expr ? " " + shape(*n.expr) : "") + ")";
                   if constexpr (std::is_same_v<T, ExprContinue>) return "continue";
                   // Only the condition is rendered, here and in the loop and match forms below.
                   // `if a { 1 } else { 2 } + 3` gives `(if(a) + 3)`, so a mistake inside the
                   // branches would not show in the shape.
                   if constexpr (std::is_same_v<T, ExprIf>) return "if(" + shape(n.cond) + ")";
                   if constexpr (std::is_same_v<T, ExprWhile>) return "while(" + shape(n.cond) + ")";
                   if constexpr (std::is_same_v<T, ExprForLoop>) return "for(" + shape(n.expr) + ")";
                   if constexpr (std::is_same_v<T, ExprMatch>) return "match(" + shape(n.expr) + ")";
                   if constexpr (std::is_same_v<T, ExprStruct>) return "struct " + text(n.path);
                   if constexpr (std::is_same_v<T, ExprBlock>) return n.label ? "labeled-block" : "block";
                   if constexpr (std::is_same_v<T, ExprUnsafe>) return "unsafe-block";
                   if constexpr (std::is_same_v<T, ExprAsync>) return "async-block";
                   if constexpr (std::is_same_v<T, ExprConst>) return "const-block";
                   if constexpr (std::is_same_v<T, ExprLoop>) return "loop";
                   if constexpr (std::is_same_v<T, ExprTryBlock>) return "try-block";
                   if constexpr (std::is_same_v<T, ExprGen>)
                       return std::string(n.async_kw ? "async-" : "") + "gen" + (n.move_kw ? "-move" : "") + "-block";
                   if constexpr (std::is_same_v<T, ExprBecome>) return "(become " + shape(n.expr) + ")";
                   if constexpr (std::is_same_v<T, ExprYeet>)
                       return "(yeet" + (n.expr ? " " + shape(*n.expr) : "") + ")";
               },
               e.kind);
}

// One word per statement: `let`, `item`, `macro`, `empty`, or the expression's shape; `;` marks
// a statement that has one.
std::string shape(const Stmt& s) {
    // The semicolon is taken from the statement node, not the expression, so `x` and `x;` differ
    // in shape. A statement that carries the group flag gets `@group` appended after everything
    // else.
    return pinlift::testing::describe_kind(
               [](const auto& n) -> std::string {
                   using T = std::decay_t<decltype(n)>;
                   // `let y;` has no initialiser, so that is tested before looking for an `else`
                   // block. The `;` is part of the fixed word because a `let` cannot end without
                   // one.
                   if constexpr (std::is_same_v<T, Local>) return n.init && n.init->diverge ? "let-else;" : "let;";
                   if constexpr (std::is_same_v<T, StmtExpr>) return shape(n.expr) + (n.semi ? ";" : "");
                   if constexpr (std::is_same_v<T, StmtMacro>) return "macro" + std::string(n.semi ? ";" : "");
                   if constexpr (std::is_same_v<T, NestedItem>) return "item";
                   if constexpr (std::is_same_v<T, StmtEmpty>) return ";";
                   if constexpr (std::is_same_v<T, StmtTokens>) return "tokens";
               },
               s.kind) +
           (s.group ? "@group" : "");
}

// The separator depends on whether anything has been written yet, which works because each
// statement contributes some text, even the empty one (`;`). `x; ;` becomes `x; | ;`.
std::string shape(const List<Stmt>& stmts) {
    std::string s;
    for (const Stmt& st : stmts) s += (s.empty() ? "" : " | ") + shape(st);
    return s;
}

// ---- parsing helpers

// Counts the statements kept as tokens, at any depth.
struct CountUnread : VisitMut {
    // Adds up over the visitor's lifetime and is never reset, so one visitor can be run over
    // several statements and give their total.
    int count = 0;
    void visit_stmt_tokens(StmtTokens&) override { ++count; }
};

// What the grammar reads here it reads in full: no statement inside falls back to tokens.
Opt<Expr> expr_of(const std::string& src) {
    // A failed parse comes back empty. The visit is then skipped and the count stays 0, so the
    // check below adds no second, misleading failure; callers must test the result before using
    // it.
    Opt<Expr> e = parse_all<Expr>(src, [](Parser& p) { return parse_expr(p); });
    CountUnread unread;
    if (e) unread.visit_expr(*e);
    EXPECT_EQ(unread.count, 0) << src << ": statements kept as tokens";
    return e;
}

// Statements kept as tokens show in the shape; none may hide deeper.
Opt<List<Stmt>> stmts_of(const std::string& src) {
    // Compares two counts: `unread` is raised at any depth, `shown` only for statements in the
    // list itself. They are equal exactly when no nested statement was kept as tokens. For `macro
    // m($x:expr) { $x } macro n { () => {} } m!(1)` both are 2; a macro definition inside a
    // function body would raise only the first.
    Opt<List<Stmt>> stmts = parse_all<List<Stmt>>(src, [](Parser& p) { return parse_stmts(p); });
    if (!stmts) return stmts;
    CountUnread unread;
    int shown = 0;
    for (Stmt& stmt : *stmts) {
        unread.visit_stmt(stmt);
        shown += stmt.kind.is<StmtTokens>() ? 1 : 0;
    }
    EXPECT_EQ(unread.count, shown) << src << ": statements kept as tokens inside";
    return stmts;
}

// ---- tests

TEST(ParseExpr, EveryFormParsesAndPrintsBack) {
    const char* cases[] = {
        "1",
        "true",
        "\"s\"",
        "b'a'",
        "x",
        "::std::mem::swap",
        "<T as Tr>::f",
        "<[u8]>::len",
        "Vec::<u8>::new()",
        "f(a, b,)",
        "x.f::<u8, _>(1)",
        "x.0",
        "x.0.1",
        "x.0 .1",
        "a[i][j]",
        "f()?.g()?",
        "fut.await",
        "-x",
        "!x",
        "*x",
        "&x",
        "&mut x",
        "&&x",
        "&raw const x",
        "&raw mut x",
        "&raw",
        "a && b",
        "a & &b",
        "a || b",
        "a <<= b",
        "a >>= 1",
        "a ..= b",
        "a..b",
        "a..",
        "..b",
        "..",
        "..=b",
        "x as u8 as i64",
        "a = b",
        "a += b",
        "a != -1",
        "|| 1",
        "|x| x + 1",
        "|x: u8, (a, b): (u8, u8),| a",
        "move |x| x",
        "async || 1",
        "async move |x| x",
        "static || 1",
        "for<'a> |x: &'a u8| *x",
        "|x| -> u8 { x }",
        "{}",
        "{ 1 }",
        "unsafe { f() }",
        "async { 1 }",
        "async move { x }",
        "const { 1 + 1 }",
        "'a: { break 'a 1 }",
        "if a { 1 } else if b { 2 } else { 3 }",
        "if let Some(x) = y { x }",
        "if let A = b && let C = d && e { }",
        "while let Some(x) = it.next() { }",
        "'outer: while x { continue 'outer; }",
        "loop { break; }",
        "'l: loop { break 'l x }",
        "for (i, x) in v.iter().enumerate() { }",
        "'f: for _ in 0..n { }",
        "match x { A | B => 1, C if c => {} D => { 2 } _ => 3 }",
        "match x { }",
        "match x { #![attr] #[a] A => 1, }",
        "return",
        "return x",
        "break",
        "yield x",
        "S { a, b: 1, ..base }",
        "S { 0: x, 1: y }",
        "S { .. }",
        "<S as Tr>::Assoc { a }",
        "a::S::<u8> { #[cfg(x)] a: 1 }",
        "()",
        "(x)",
        "(x,)",
        "(a, b)",
        "[]",
        "[1, 2, 3,]",
        "[0; N]",
        "[[0u8; 4]; 2]",
        "m!(a b)",
        "m![1, 2]",
        "m!{ x }",
        "a::b!(x).len()",
        "_",
        "#[attr] x",
        "(#[a] x, #[b] y)",
        "f(#[cfg(a)] x)",
        "x.await?.f()",
        "r#type.r#match",
        "a < b",
        "a > b && c <= d",
        "1.0.max(2.0)",
        // Unstable syntax the compiler accepts behind features.
        "try { x? }",
        "try { self.f()? }.ok()",
        "gen { yield 1 }",
        "gen move { yield x }",
        "async gen { yield 1 }",
        "async gen move { yield x.await }",
        "become f(x)",
        "|| become self.g()",
        "do yeet",
        "do yeet self.err()",
    };
    // The returned tree is dropped: what matters here is that each form is accepted and read in
    // full. Which tree it yields is the business of the shape tables, so a form whose structure
    // matters belongs there too.
    for (const char* src : cases) expr_of(src);
}

// Each row fixes how tightly neighbouring operators bind. Postfix forms beat prefix ones (`-x.f()`
// negates the call), a cast beats `*` (`a * b as u32` casts only `b`), ranges are looser than
// `||`, and assignment groups to the right while `-` groups to the left.
TEST(ParseExpr, Precedence) {
    struct Case {
        const char* src;
        const char* shape;
    };
    // Two less obvious rules are covered near the end. A closure with a return type stops at its
    // block, so `.to_string()` applies to the closure and not to the block. The value of a `let`
    // condition stops before `&&` but takes in `+`: `let A = b && c` is `((let A = b) && c)`,
    // while `let A = b + 1` keeps the sum.
    const Case cases[] = {
        {"a + b * c", "(a + (b * c))"},
        {"a * b + c", "((a * b) + c)"},
        {"a - b - c", "((a - b) - c)"},
        {"a = b = c", "(a = (b = c))"},
        {"a += b -= c", "(a += (b -= c))"},
        {"-x.f()", "(-x.f())"},
        {"*a.b[0]", "(*a.b[0])"},
        {"&mut a[0]", "(&mut a[0])"},
        {"&&x", "(&(&x))"},
        {"&a as *const T", "((&a) as * const T)"},
        {"-x as u8", "((-x) as u8)"},
        {"a as u8 + b", "((a as u8) + b)"},
        {"x as u8 > y", "((x as u8) > y)"},
        {"a * b as u32", "(a * (b as u32))"},
        {"a..=b || c", "(a..=(b || c))"},
        {"a || b..c", "((a || b)..c)"},
        {"x = y..z", "(x = (y..z))"},
        {"..a + b", "(..(a + b))"},
        {"&..a + b", "(&(..(a + b)))"},
        {"-..=a", "(-(..=a))"},
        {"&mut ..", "(&mut (..))"},
        {"a || b && c", "(a || (b && c))"},
        {"a & b == c", "((a & b) == c)"},
        {"a == b && c != d", "((a == b) && (c != d))"},
        {"a | b ^ c & d", "(a | (b ^ (c & d)))"},
        {"a << b + c", "(a << (b + c))"},
        {"a & &b", "(a & (&b))"},
        {"a && &b", "(a && (&b))"},
        {"a?.b", "a?.b"},
        {"f()()", "f()()"},
        {"x.0.1", "x.0.1"},
        {"x.0 .1", "x.0.1"},
        {"!a as u8", "((!a) as u8)"},
        {"|x| x + 1", "(closure x => (x + 1))"},
        {"a = |x| x", "(a = (closure x => x))"},
        {"|| -> u8 { 1 }.to_string()", "(closure -> u8 => block).to_string()"},
        {"return a + b", "(return (a + b))"},
        {"break 'a a || b", "(break 'a (a || b))"},
        {"if a { 1 } else { 2 } + 3", "(if(a) + 3)"},
        {"m!(x).f() + 1", "(m ! (x).f() + 1)"},
        {"if let A = b && c {}", "if(((let A = b) && c))"},
        {"if let A = b + 1 {}", "if((let A = (b + 1)))"},
        {"while a < b {}", "while((a < b))"},
        {"_ = f()", "(_ = f())"},
    };
    for (const Case& c : cases) {
        Opt<Expr> e = expr_of(c.src);
        // The shape is compared only when there is a tree to dereference, so one row that fails to
        // parse does not stop the rest of the table.
        if (e) {
            EXPECT_EQ(shape(*e), c.shape) << c.src;
        }
    }
}

// The compiler's rule: in a condition, `S {` does not open a struct literal, except inside a
// delimited group.
TEST(ParseExpr, NoStructLiteralInConditions) {
    struct Case {
        const char* src;
        const char* shape;
    };
    // In `if x == S {}` the braces are the body and `S` is a plain path; the last row shows the
    // same tokens outside a condition forming a struct literal. The limit also reaches operands
    // that may be left out: in `if return {}` and `for x in 0.. {}` the braces must not be taken
    // as the missing value. Parentheses or call arguments lift it again.
    const Case cases[] = {
        {"if x == S {}", "if((x == S))"},
        {"while x {}", "while(x)"},
        {"match S {}", "match(S)"},
        {"for x in xs {}", "for(xs)"},
        {"for x in 0.. {}", "for((0..))"},
        {"if (S {}) == x {}", "if((paren(struct S) == x))"},
        {"if f(S { a: 1 }) {}", "if(f(struct S))"},
        {"if return {}", "if((return))"},
        {"if |x| x {}", "if((closure x => x))"},
        {"x == S {}", "(x == struct S)"},
    };
    for (const Case& c : cases) {
        Opt<Expr> e = expr_of(c.src);
        if (e) {
            EXPECT_EQ(shape(*e), c.shape) << c.src;
        }
    }
}

// The question in every row is whether the next token continues a statement or starts another.
// After a block-like expression, `-`, `&`, `*`, `(` and `[` start a new one, so `if x {} - 1` is
// two statements, whereas `.` and `?` continue it. An `async` block is an ordinary operand, so
// `async {} - 1` is one subtraction.
TEST(ParseStmt, StatementBoundaries) {
    struct Case {
        const char* src;
        const char* shape;
    };
    // Macro calls depend on their delimiter and on what follows. `m! {}` ends its statement by
    // itself, `m!(x);` is a macro statement through its semicolon, and a final `m!(x)` without one
    // is an expression, hence the shape `m ! (x)` instead of `macro`. A following `.f()` turns
    // either delimiter into an expression.
    const Case cases[] = {
        {"if x {} - 1", "if(x) | (-1)"},
        {"match x {} (a)", "match(x) | paren(a)"},
        {"match x {}.f();", "match(x).f();"},
        {"{} & x", "block | (&x)"},
        {"{ 1 }?;", "block?;"},
        {"unsafe {} * y", "unsafe-block | (*y)"},
        {"async {} - 1", "(async-block - 1)"},
        {"loop {} [1]", "loop | [1]"},
        {"'a: {} - 2", "labeled-block | (-2)"},
        {"if a {} else {}; x", "if(a); | x"},
        {"m! {}.g();", "m ! {}.g();"},
        {"m! {} - 1", "macro | (-1)"},
        {"m!(x); y", "macro; | y"},
        {"m![x];", "macro;"},
        {"m!(x)", "m ! (x)"},
        {"m!(x).f()", "m ! (x).f()"},
        {"m! {} m! {}", "macro | macro"},
        {"macro_rules! m { () => {} } m!()", "item | m ! ()"},
        {"let x = 1; let (a, b): (u8, u8) = t; let y;", "let; | let; | let;"},
        {"let Some(x) = y else { return };", "let-else;"},
        {"x; ;", "x; | ;"},
        {"fn f() {} g()", "item | g()"},
        {"#[inline] fn f() {} struct S; impl S {} use a::b;", "item | item | item | item"},
        {"const {} x", "const-block | x"},
        {"const N: u8 = 1; static X: u8 = 1;", "item | item"},
        {"static || 1; unsafe { }", "(closure => 1); | unsafe-block"},
        {"#[cfg(a)] x; #[cfg(b)] let y = 1;", "#1 x; | let;"},
        {"for x in y {} while z {} x", "for(y) | while(z) | x"},
        {"match x { A => {} B => {}.f(), C => if a {} else {} D => 1 }", "match(x)"},
        // A try block ends its statement as other blocks do; a gen block, like an async one, does not.
        {"try { a? } - 1", "try-block | (-1)"},
        {"gen { yield 1 } - 1", "(gen-block - 1)"},
        {"become f(x); do yeet 1;", "(become f(x)); | (yeet 1);"},
        {"let t = try { 1 }; x", "let; | x"},
        {"macro m($x:expr) { $x } macro n { () => {} } m!(1)", "tokens | tokens | m ! (1)"},
        {"pub macro m() {} trait A = B + Send; trait C<T> = D<T> where T: Copy;", "tokens | item | item"},
        // `try` and `gen` before anything but a block are names, as in older editions.
        {"try!(x); gen(1)", "macro; | gen(1)"},
        {"if gen { 1 } else { 2 } while try {} match gen {}", "if(gen) | while(try) | match(gen)"},
    };
    for (const Case& c : cases) {
        Opt<List<Stmt>> s = stmts_of(c.src);
        if (s) {
            EXPECT_EQ(shape(*s), c.shape) << c.src;
        }
    }
}

TEST(ParseStmt, BlockKeepsInnerAttributesAndTail) {
    Opt<Block> block =
        parse_all<Block>("{ #![allow(x)] #![deny(y)] let a = 1; a }", [](Parser& p) { return parse_block(p); });
    ASSERT_TRUE(block);
    // Inner attributes belong to the block and must not be counted as statements: the two here
    // leave exactly `let a = 1;` and `a` in the list.
    EXPECT_EQ(block->inner_attrs.size(), 2u);
    ASSERT_EQ(block->stmts.size(), 2u);
    const auto* tail = block->stmts[1].kind.get_if<StmtExpr>();
    ASSERT_TRUE(tail);
    // The missing semicolon is what marks `a` as the block's value, so it has to survive parsing
    // as a flag on the statement.
    EXPECT_FALSE(tail->semi);
}

// `x.0.1` arrives as `x`, `.`, `0.1`: one field whose member is the whole literal.
TEST(ParseExpr, NestedTupleIndexKeepsLiteralWhole) {
    Opt<Expr> e = expr_of("x.0.1");
    ASSERT_TRUE(e);
    const auto* field = e->kind.get_if<ExprField>();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->member.kind.get<Literal>().text, "0.1");
    // The base must be the path `x` directly. If the literal had been split, the base would be
    // another field access, even though the shape would read the same.
    EXPECT_TRUE(field->base.kind.is<ExprPath>());
}

TEST(ParseExpr, ConstArguments) {
    const char* cases[] = {"{ N + 1 }", "3", "-3", "true", "N"};
    // Only acceptance and the round trip are checked. The rows are the forms a const argument may
    // take without further delimiters: a block, a literal, a negated literal, a boolean and a bare
    // name.
    for (const char* src : cases) parse_all<Expr>(src, [](Parser& p) { return parse_const_arg(p); });
}

// Macro-generated tokens: an invisible group is one expression, whatever its contents.
TEST(ParseExpr, InvisibleGroup) {
    TokenStream inner = testing::lex_ok("a + b");
    TokenStream tokens = testing::lex_ok("* 2");
    // Source text has no spelling for an invisible group, so it is put in front of the lexed `* 2`
    // by hand. Were the group ignored, the tokens would read `a + b * 2` and give `(a + (b * 2))`;
    // the expected shape keeps the sum together as the left operand.
    tokens.insert(tokens.begin(), TokenTree::group(tok::Delimiter::None, inner, Span::call_site(), Span::call_site()));
    Parser p(tokens);
    Result<Expr> r = parse_expr(p);
    ASSERT_TRUE(r.ok()) << r.error().text();
    // The parser may stop after a complete expression without an error, so success alone would not
    // show that `* 2` was consumed.
    EXPECT_TRUE(p.eof());
    EXPECT_EQ(shape(*r), "(group((a + b)) * 2)");
}

struct ErrorCase {
    const char* src;      // statements of a block body
    const char* message;  // the error's text starts with this
    const char* at;       // the source from the offending token on; empty: the end of input
};

TEST(ParseStmt, ErrorsPointAtTheOffendingToken) {
    const ErrorCase cases[] = {
        {"a b", "expected `;`", "b"},
        {"a +", "unexpected end of input, expected expression", ""},
        {"a == b == c", "comparison operators cannot be chained", "== c"},
        {"a < b > c", "comparison operators cannot be chained", "> c"},
        {"a..b..c", "range operators cannot be chained", "..c"},
        {"f(a b)", "expected `,`", "b)"},
        {"let x = 1", "unexpected end of input, expected `;`", ""},
        {"x.;", "expected identifier", ";"},
        {"x.\"f\"", "expected field name or tuple index", "\"f\""},
        {"S { a: 1, ..b, };", "unexpected token", ", }"},
        {"if x {} else y", "expected `{` or `if`", "y"},
        {"match x { A => 1 B => 2 }", "expected `,`", "B"},
        {"|x| -> u8 x", "expected curly braces", "x"},
        {"x.f::<u8>;", "expected parentheses", ";"},
        {"if let A = b || c {}", "expected curly braces", "|| c"},
        {"'a: x", "expected `loop`, `while`, `for` or a block after a label", "x"},
        {"#[a];", "expected statement after outer attribute", ";"},
        {"let x = => 1;", "expected expression", "=> 1"},
        {"[1; 2; 3]", "unexpected token", "; 3"},
        {"x = let y = 1;", "expected expression", "let"},
        {"a.b = |x: u8 { }", "expected `,`", "{ }"},
    };
    for (const ErrorCase& c : cases) {
        // A fresh map for each row keeps the offsets looked up below relative to that row's
        // source.
        tok::SourceMap map;
        TokenStream tokens = testing::lex_ok(c.src, map);
        Parser p(tokens);
        Result<Stmt> r = parse_stmt(p);
        ASSERT_FALSE(r.ok()) << c.src;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: rows need to give just the beginning of a message.
        EXPECT_EQ(r.error().text().rfind(c.message, 0), 0u) << c.src << ": " << r.error().text();
        Span at = r.error().messages.front().start;
        // At the end of input there is no token to point at, so the error carries the call-site
        // span, which has no place in the source map and must not be looked up there.
        if (*c.at == '\0') {
            EXPECT_TRUE(at == Span::call_site()) << c.src;
        } else {
            // The offset is turned into the remaining source and compared as a prefix. For `a == b
            // == c` the second `==` is at offset 7, and the text from there is `== c`; an error on
            // the first one would leave `== b == c` and fail.
            EXPECT_EQ(std::string(c.src).substr(map.range(at).first).rfind(c.at, 0), 0u)
                << c.src << ": error at offset " << map.range(at).first;
        }
    }
}

// Flat token runs that build deep trees: each must stop with "nesting too deep", not overflow the
// stack, however long the run.
TEST(ParseExpr, DeepInputFailsCleanly) {
    struct Case {
        const char* before;  // repeated in front of `middle`
        const char* middle;
        const char* after;  // repeated behind it
    };
    const Case cases[] = {
        {"- ", "x", ""},   {"& ", "x", ""},      {"! ", "x", ""},     {"a + ", "a", ""},           {"a = ", "a", ""},
        {"|| ", "x", ""},  {"return ", "x", ""}, {"break ", "x", ""}, {"if a {} else ", "{}", ""}, {"", "x", "?"},
        {"", "x", ".f()"}, {"", "x", "[0]"},     {"", "f", "(x)"},    {"", "a", " as u8"},
    };
    // Large enough that one stack frame per level would overflow a common default stack: at 100
    // bytes a frame this is already 10 MB. Most rows repeat only one side, covering both prefix
    // recursion and postfix chains, whose tree deepens to the left.
    const int n = 100000;
    for (const Case& c : cases) {
        std::string src;
        for (int i = 0; i < n; ++i) src += c.before;
        src += c.middle;
        for (int i = 0; i < n; ++i) src += c.after;
        TokenStream tokens = testing::lex_ok(src);
        Parser p(tokens);
        Result<Expr> r = parse_expr(p);
        ASSERT_FALSE(r.ok()) << c.before << c.middle << c.after;
        // Compared in full rather than as a prefix, so no other error can pass for the depth
        // limit.
        EXPECT_EQ(r.error().text(), "nesting too deep") << c.before << c.middle << c.after;
    }
}

TEST(ParseExpr, DeepGroupsFailCleanly) {
    // The lexer has to accept the input first, otherwise the parser's limit would never be
    // reached; this value has to stay below the one bound and above the other.
    const int n = 2000;  // within the lexer's group depth, far beyond the parser's
    const char* opens[] = {"(", "[", "{ "};
    const char* closes[] = {")", "]", " }"};
    for (int k = 0; k < 3; ++k) {
        std::string src;
        for (int i = 0; i < n; ++i) src += opens[k];
        src += "x";
        for (int i = 0; i < n; ++i) src += closes[k];
        TokenStream tokens = testing::lex_ok(src);
        Parser p(tokens);
        Result<Expr> r = parse_expr(p);
        ASSERT_FALSE(r.ok()) << opens[k];
        EXPECT_EQ(r.error().text(), "nesting too deep") << opens[k];
    }
}

// Nesting that real code reaches parses: the bound is far above it.
// What starts a statement is told by scanning tokens: parsing a path twice at each level of
// `a::<{ a::<{ .. }> }>` took time exponential in the depth.
TEST(ParseStmt, DeepPathsAtAStatementStartAreReadOnce) {
    // With two parses per level, 60 levels would mean about 2^60 of them, so a return of that
    // behaviour shows up as a test that does not finish. The `m!(x);` behind it checks that the
    // scan finds the end of the long path and leaves the next statement intact.
    std::string src;
    for (int i = 0; i < 60; ++i) src += "a::<{ ";
    src += "1";
    for (int i = 0; i < 60; ++i) src += " }>";
    Opt<List<Stmt>> stmts = stmts_of(src + "; m!(x);");
    ASSERT_TRUE(stmts);
    EXPECT_EQ(stmts->size(), 2u);
}

TEST(ParseExpr, ModerateNestingParses) {
    std::string parens(60, '('), blocks, chain = "x";
    parens += "x" + std::string(60, ')');
    for (int i = 0; i < 30; ++i) blocks += "if a { ";
    blocks += "x";
    for (int i = 0; i < 30; ++i) blocks += " }";
    // A chain has no nested delimiters, yet each link puts the previous expression one level
    // deeper and counts against the depth limit, so the limit has to leave room for 100 links.
    for (int i = 0; i < 100; ++i) chain += ".f()";
    expr_of(parens);
    expr_of(blocks);
    expr_of(chain);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with a macro, Clang through `__has_feature`. The second check is
// nested in its own `#if` because a preprocessor without `__has_feature` could not parse the call
// even behind an `&&`.
#define PL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PL_TEST_ASAN 1
#endif
#endif

// Every form nested as deep as the bound allows parses within 1 MiB of stack, the budget a
// compiler thread leaves comfortably free; the deepest allowed input is the worst case.
struct DeepestNesting {
    // Filled on the small-stack thread and read by the test after the join, so the assertion
    // itself runs on the normal stack.
    std::vector<std::string> failures;

    // Builds `n` openers, the middle and `n` closers: `(`, `x`, `)` with 3 gives `(((x)))`. Forms
    // with an empty closer simply repeat their prefix.
    static std::string nest(const char* open, const char* middle, const char* close, int n) {
        std::string src;
        for (int i = 0; i < n; ++i) src += open;
        src += middle;
        for (int i = 0; i < n; ++i) src += close;
        return src;
    }

    struct Form {
        const char* open;
        const char* middle;
        const char* close;
    };

    void run() {
        const Form forms[] = {
            {"(", "x", ")"},
            {"[", "x", "]"},
            {"{ ", "x", " }"},
            {"S { a: ", "x", " }"},
            {"match a { _ => ", "x", " }"},
            {"if a { ", "x", " }"},
            {"|| ", "x", ""},
            {"let a = { ", "x", " };"},
            {"for a in b { ", "x", " }"},
            {"x.f(", "x", ")"},
            {"async move { ", "x", " }"},
            {"- ", "x", ""},
        };
        for (const Form& f : forms) {
            // The deepest nesting that parses, found by bisection; every form must reach far
            // beyond what real code writes, and one level more must fail cleanly.
            int ok = 0, bad = 1000;
            // `ok` is a depth taken to parse and `bad` one taken to fail; the starting values 0
            // and 1000 are assumed, not tried. The first probe is 500, and a gap above 1 always
            // leaves a midpoint strictly between, so the loop ends with neighbours. It relies on
            // every depth beyond the first failing one failing too.
            while (bad - ok > 1) {
                int n = (ok + bad) / 2;
                (parses(f, n) ? ok : bad) = n;
            }
            // A stack overflow would end the whole process, so this line only catches a depth
            // bound set too low. Reaching it means the deepest accepted input fitted in the stack.
            if (ok < 80) failures.push_back(std::string(f.open) + ": only " + std::to_string(ok) + " levels");
        }
    }

    bool parses(const Form& f, int n) {
        TokenStream tokens = testing::lex_ok(nest(f.open, f.middle, f.close, n));
        Parser p(tokens);
        // Parsed as a statement list because one of the forms is a `let`, which is not an
        // expression.
        Result<List<Stmt>> r = parse_stmts(p);
        // A depth error is the expected way to fail and only steers the bisection. Any other error
        // means the form itself was misread, so it is recorded, and the depth still counts as
        // failing.
        if (!r.ok() && r.error().text() != "nesting too deep") failures.push_back(f.open + r.error().text());
        return r.ok();
    }
};

TEST(ParseExpr, DeepestNestingFitsInOneMebibyte) {
#ifdef PL_TEST_ASAN
    GTEST_SKIP() << "sanitizer frames are larger by design";
#else
    // Exactly 1,048,576 bytes, handed to the thread as its stack. The memory must stay in place
    // until the thread has ended.
    static std::vector<char> stack(1 << 20);
    DeepestNesting job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Stops the test if the stack is refused; carrying on with a default one would pass without
    // proving anything about the size.
    ASSERT_EQ(pthread_attr_setstack(&attr, stack.data(), stack.size()), 0);
    pthread_t thread;
    // Captures nothing, so it converts to the plain function pointer that thread creation takes;
    // the job travels through the `void*` argument.
    auto body = [](void* arg) -> void* {
        static_cast<DeepestNesting*>(arg)->run();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, &job), 0);
    // `job` lives in this function's frame and the thread writes to it, so it must be finished
    // before the results are read or the function returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // The message after `<<` is evaluated only when the assertion fails, so `front()` is not
    // reached on an empty list.
    EXPECT_TRUE(job.failures.empty()) << job.failures.front();
#endif
}

TEST(ParseOp, KeepsEachCharacterOfTheLongestOperatorsAndRefusesLongerOnes) {
    // Lexes to seven punctuation tokens: `.`, `.`, `=`, then `>`, `>`, `=`, `>`. The space
    // separates the range operator from the second run, which is joined throughout.
    TokenStream tokens = testing::lex_ok("..= >>=>");
    Parser p(tokens);
    Result<Op> range = p.parse_op("..=");
    ASSERT_TRUE(range.ok()) << range.error().text();
    EXPECT_EQ(range->text(), "..=");
    EXPECT_EQ(range->puncts.size(), 3u);
    // Each character keeps the span of its own token, first to last, instead of one span for the
    // whole operator.
    EXPECT_EQ(range->puncts[0].span, tokens[0].span);
    EXPECT_EQ(range->puncts[2].span, tokens[2].span);
    // An operator longer than any of Rust's is never found, rather than overrunning the Op.
    EXPECT_FALSE(p.parse_op(">>=>").ok());
    EXPECT_FALSE(p.parse_optional_op(">>=>").has_value());
    // Succeeds only if both refusals above left the position where it was. It also shows that an
    // operator may be taken from the front of a longer joined run: `>>=` uses three tokens, the
    // last `>` one, and the input is then used up.
    EXPECT_TRUE(p.parse_op(">>=").ok());
    EXPECT_TRUE(p.parse_op(">").ok());
    EXPECT_TRUE(p.eof());
}

}  // namespace
}  // namespace pinlift::syntax
