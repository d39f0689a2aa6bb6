// Parsing expressions: precedence climbing over a named operator table, postfix chains, and every primary form.
#include <cstdint>
#include <string_view>

#include "syntax/parse.hpp"
#include "syntax/parse_expr_internal.hpp"

namespace pinlift::syntax {

using tok::Delimiter;

namespace {

// ---- the operator table

enum class Assoc : uint8_t { Left, Right, None };

struct BinaryOp {
    std::string_view text;
    Prec prec;
    Assoc assoc;
};

// Longest spellings first, so that `<<=` is not read as `<<` and `=`.
constexpr BinaryOp kBinaryOps[] = {
    {"<<=", Prec::Assign, Assoc::Right}, {">>=", Prec::Assign, Assoc::Right}, {"..=", Prec::Range, Assoc::None},
    {"+=", Prec::Assign, Assoc::Right},  {"-=", Prec::Assign, Assoc::Right},  {"*=", Prec::Assign, Assoc::Right},
    {"/=", Prec::Assign, Assoc::Right},  {"%=", Prec::Assign, Assoc::Right},  {"^=", Prec::Assign, Assoc::Right},
    {"&=", Prec::Assign, Assoc::Right},  {"|=", Prec::Assign, Assoc::Right},  {"..", Prec::Range, Assoc::None},
    {"||", Prec::Or, Assoc::Left},       {"&&", Prec::And, Assoc::Left},      {"==", Prec::Compare, Assoc::None},
    {"!=", Prec::Compare, Assoc::None},  {"<=", Prec::Compare, Assoc::None},  {">=", Prec::Compare, Assoc::None},
    {"<<", Prec::Shift, Assoc::Left},    {">>", Prec::Shift, Assoc::Left},    {"=", Prec::Assign, Assoc::Right},
    {"<", Prec::Compare, Assoc::None},   {">", Prec::Compare, Assoc::None},   {"|", Prec::BitOr, Assoc::Left},
    {"^", Prec::BitXor, Assoc::Left},    {"&", Prec::BitAnd, Assoc::Left},    {"+", Prec::Sum, Assoc::Left},
    {"-", Prec::Sum, Assoc::Left},       {"*", Prec::Product, Assoc::Left},   {"/", Prec::Product, Assoc::Left},
    {"%", Prec::Product, Assoc::Left},
};

// Joint runs that begin like an operator but are other tokens: `=>` ends a match guard, `->`
// a closure's parameters, `...` is no expression operator, and the compiler rejects `a<-1`.
constexpr std::string_view kNotBinary[] = {"=>", "->", "::", "...", "<-"};

const BinaryOp* peek_binary_op(const Parser& p) {
    const TokenTree* next = p.peek();
    if (!next || !next->is_punct()) return nullptr;
    for (std::string_view s : kNotBinary) {
        if (p.peek_op(s)) return nullptr;
    }
    for (const BinaryOp& op : kBinaryOps) {
        if (op.text[0] == next->text[0] && p.peek_op(op.text)) return &op;
    }
    return nullptr;
}

Prec tighter(Prec prec) { return static_cast<Prec>(static_cast<uint8_t>(prec) + 1); }

bool is_range_op(const BinaryOp& op) { return op.prec == Prec::Range; }

// Counts each node a loop wraps around its left operand as one level of nesting: a chain
// `a.b().c()` or `a + b + c` builds a tree as deep as it is long, and later walks recurse over it.
class ChainDepth {
public:
    explicit ChainDepth(Parser& p) : p_(p) {}
    ~ChainDepth() {
        for (int i = 0; i < levels_; ++i) p_.leave();
    }
    ChainDepth(const ChainDepth&) = delete;
    ChainDepth& operator=(const ChainDepth&) = delete;
    Status deeper() {
        PL_CHECK(p_.enter());
        ++levels_;
        return ok_status();
    }

private:
    Parser& p_;
    int levels_ = 0;
};

// ---- token classes

bool peek_label(const Parser& p) {
    size_t width = p.lifetime_width();
    return width != 0 && p.peek_punct(':', width) && !p.peek_op("::", width);
}

// Keywords that open an expression.
constexpr std::string_view kExprKeywords[] = {
    "true",   "false", "self",  "Self", "super",  "crate", "if",       "match",  "loop",  "while",  "for",
    "unsafe", "async", "const", "move", "static", "break", "continue", "return", "yield", "become",
};

bool peek_expr_keyword(const Parser& p, const Ctx& c) {
    for (std::string_view kw : kExprKeywords) {
        if (p.peek_keyword(kw)) return true;
    }
    return c.let_ok && p.peek_keyword("let");
}

// Whether an operand may follow `break`, `return`, `yield` or `..`. Under `no_struct` a brace
// belongs to the enclosing `if`/`while`/`for`/`match`.
bool can_begin_expr(const Parser& p, const Ctx& c) {
    const TokenTree* t = p.peek();
    if (!t) return false;
    switch (t->kind) {
        case TokenTree::Kind::Literal: return true;
        case TokenTree::Kind::Group: return !(t->delimiter == Delimiter::Brace && c.no_struct);
        case TokenTree::Kind::Ident: return p.peek_ident() || peek_expr_keyword(p, c);
        case TokenTree::Kind::Punct: break;
    }
    static constexpr std::string_view kStarts = "-!*&|<#";
    if (kStarts.find(t->punct_char()) != std::string_view::npos) return true;
    return p.peek_op("::") || p.peek_op("..") || p.peek_lifetime();
}

// A member after `.` or in a struct literal may be a tuple index: an integer literal.
bool is_index_literal(const TokenTree& t) {
    return t.is_literal() && !t.text.empty() && t.text[0] >= '0' && t.text[0] <= '9';
}

// ---- building nodes

// Kept out of line: the node and its Expr are large temporaries that must not sit in the frames of
// the recursive functions that build them.
template <class Node>
PL_NOINLINE Expr wrap(Node&& node, List<Attribute> attrs = {}) {
    Expr e(Expr{});
    e.attrs = std::move(attrs);
    e.kind = std::forward<Node>(node);
    return e;
}

// Prepends `attrs` (read in front of the expression) to those the node already holds.
Expr with_attrs(Expr e, List<Attribute> attrs) {
    if (attrs.empty()) return e;
    attrs.insert(attrs.end(), std::make_move_iterator(e.attrs.begin()), std::make_move_iterator(e.attrs.end()));
    e.attrs = std::move(attrs);
    return e;
}

Ctx operand_ctx(const Ctx& c) { return Ctx::of({.no_struct = c.no_struct}); }

// ---- forward declarations of the recursive grammar

Result<Expr> parse_unary(Parser& p, Ctx c, List<Attribute> attrs);
Result<Expr> parse_primary(Parser& p, Ctx c);
Result<Expr> parse_if(Parser& p);

// An operand after an operator or keyword, with its own attributes.
Result<Expr> parse_operand(Parser& p, Ctx c, Prec min) {
    PL_TRY(List<Attribute> attrs, parse_outer_attributes(p));
    return parse_assoc(p, c, min, std::move(attrs));
}

// A whole expression inside a delimited group, where the restrictions are lifted.
Result<Expr> parse_group_expr(Parser& p) { return parse_operand(p, Ctx{}, Prec::Lowest); }

// `a, b, c,` up to the end of `q`, appended to `list` (which may hold a first element already).
Status parse_expr_list(Parser& q, Punctuated<Expr>& list) {
    while (!q.eof()) {
        PL_TRY(Expr e, parse_group_expr(q));
        auto& pair = list.pairs.emplace_back();
        pair.value = std::move(e);
        if (q.eof()) break;
        PL_TRY(pair.sep, q.parse_punct(','));
    }
    return ok_status();
}

// After the first element of a tuple or array: `, rest...`.
Status parse_elems_after(Parser& q, Punctuated<Expr>& elems, Expr first) {
    auto& pair = elems.pairs.emplace_back();
    pair.value = std::move(first);
    if (q.eof()) return ok_status();
    PL_TRY(pair.sep, q.parse_punct(','));
    return parse_expr_list(q, elems);
}

// ---- binary operators, casts and ranges

PL_NOINLINE Result<Expr> parse_cast(Parser& p, Expr lhs) {
    Ident as_kw = p.bump().as_ident();
    PL_TRY(Type ty, parse_type_no_bounds(p));
    return wrap(ExprCast{std::move(lhs), as_kw, Type(std::move(ty))});
}

Expr make_binary(const BinaryOp& op, Expr lhs, Op oper, Expr rhs) {
    if (op.text == "=") return wrap(ExprAssign{std::move(lhs), oper.puncts[0], std::move(rhs)});
    return wrap(ExprBinary{std::move(lhs), std::move(oper), std::move(rhs)});
}

// The right operand of `op` (already peeked) and the node joining it to `lhs`.
PL_NOINLINE Result<Expr> parse_binary_rest(Parser& p, Ctx c, const BinaryOp& op, Expr lhs) {
    Op oper = p.parse_op(op.text).value();
    Ctx rc = operand_ctx(c);
    rc.let_ok = c.let_ok && op.text == "&&";
    if (is_range_op(op) && op.text == ".." && !can_begin_expr(p, rc)) {
        return wrap(ExprRange{std::move(lhs), std::move(oper), std::nullopt});
    }
    Prec min = op.assoc == Assoc::Right ? op.prec : tighter(op.prec);
    PL_TRY(Expr rhs, parse_operand(p, rc, min));
    if (is_range_op(op)) return wrap(ExprRange{std::move(lhs), std::move(oper), std::move(rhs)});
    return make_binary(op, std::move(lhs), std::move(oper), std::move(rhs));
}

// `..`, `..b`, `..=b` in operand position. As in the compiler, no operator continues it.
PL_NOINLINE Result<Expr> parse_prefix_range(Parser& p, Ctx c, List<Attribute> attrs) {
    Op limits = p.peek_op("..=") ? p.parse_op("..=").value() : p.parse_op("..").value();
    Ctx rc = operand_ctx(c);
    if (limits.is("..") && !can_begin_expr(p, rc)) {
        return wrap(ExprRange{std::nullopt, std::move(limits), std::nullopt}, std::move(attrs));
    }
    PL_TRY(Expr end, parse_operand(p, rc, tighter(Prec::Range)));
    return wrap(ExprRange{std::nullopt, std::move(limits), std::move(end)}, std::move(attrs));
}

PL_NOINLINE MacroError chained_error(const Parser& p, const BinaryOp& op) {
    return p.error(op.prec == Prec::Compare ? "comparison operators cannot be chained"
                                            : "range operators cannot be chained");
}

// ---- postfix: `?`, `.await`, fields, method calls, calls and indexing

Result<Member> parse_field_member(Parser& p) {
    if (p.peek_literal()) {
        if (!is_index_literal(*p.peek())) return p.expected("field name or tuple index");
        return Member{p.bump().as_literal()};
    }
    PL_TRY(Ident ident, p.parse_ident());
    return Member{ident};
}

PL_NOINLINE Result<Expr> parse_method_call(Parser& p, Expr receiver, Punct dot, Ident method) {
    Expr e = wrap(ExprMethodCall{std::move(receiver), dot, method, std::nullopt, {}, {}});
    ExprMethodCall& call = e.kind.get<ExprMethodCall>();
    if (p.peek_op("::")) {
        PL_TRY(call.turbofish, parse_angle_bracketed_args(p));
    }
    PL_TRY(Parser args, p.parse_group(Delimiter::Parenthesis, call.paren));
    PL_CHECK(parse_expr_list(args, call.args));
    return e;
}

// After `.`: `await`, a field, a tuple index (`x.0.1` arrives as one literal `0.1`, kept whole),
// or a method call.
PL_NOINLINE Result<Expr> parse_dot_suffix(Parser& p, Expr base) {
    Punct dot = p.bump().as_punct();
    if (p.peek_keyword("await")) return wrap(ExprAwait{std::move(base), dot, p.bump().as_ident()});
    if (p.peek_ident() && (p.peek_op("::", 1) || p.peek_group(Delimiter::Parenthesis, 1))) {
        Ident method = p.bump().as_ident();
        return parse_method_call(p, std::move(base), dot, method);
    }
    PL_TRY(Member member, parse_field_member(p));
    return wrap(ExprField{std::move(base), dot, std::move(member)});
}

PL_NOINLINE Result<Expr> parse_call(Parser& p, Expr func) {
    Expr e = wrap(ExprCall{std::move(func), {}, {}});
    ExprCall& call = e.kind.get<ExprCall>();
    PL_TRY(Parser args, p.parse_group(Delimiter::Parenthesis, call.paren));
    PL_CHECK(parse_expr_list(args, call.args));
    return e;
}

PL_NOINLINE Result<Expr> parse_index(Parser& p, Expr base) {
    Delim bracket;
    PL_TRY(Parser inner, p.parse_group(Delimiter::Bracket, bracket));
    PL_TRY(Expr index, parse_group_expr(inner));
    PL_CHECK(inner.expect_end());
    return wrap(ExprIndex{std::move(base), bracket, std::move(index)});
}

// ---- unary operators

// The operand of a prefix operator; as in the compiler, it may be a range: `&..`, `-..=x`.
Result<Expr> parse_unary_operand(Parser& p, Ctx c) {
    DepthGuard guard(p);
    PL_CHECK(guard.status());
    PL_TRY(List<Attribute> attrs, parse_outer_attributes(p));
    if (p.peek_op("..")) return parse_prefix_range(p, c, std::move(attrs));
    return parse_unary(p, c, std::move(attrs));
}

// `&x`, `&mut x`, `&raw const x`, `&raw mut x`. `&&x` arrives as two `&`: two references.
PL_NOINLINE Result<Expr> parse_reference(Parser& p, Ctx c, List<Attribute> attrs) {
    Punct and_ = p.bump().as_punct();
    if (p.peek_keyword("raw") && (p.peek_keyword("const", 1) || p.peek_keyword("mut", 1))) {
        Ident raw_kw = p.bump().as_ident();
        Ident mutability = p.bump().as_ident();
        PL_TRY(Expr operand, parse_unary_operand(p, c));
        return wrap(ExprRawAddr{and_, raw_kw, mutability, std::move(operand)}, std::move(attrs));
    }
    Opt<Ident> mut_kw = p.parse_optional_keyword("mut");
    PL_TRY(Expr operand, parse_unary_operand(p, c));
    return wrap(ExprReference{and_, mut_kw, std::move(operand)}, std::move(attrs));
}

// `-x`, `!x`, `*x`.
PL_NOINLINE Result<Expr> parse_prefix_op(Parser& p, Ctx c, List<Attribute> attrs) {
    Punct op = p.bump().as_punct();
    PL_TRY(Expr operand, parse_unary_operand(p, c));
    return wrap(ExprUnary{op, std::move(operand)}, std::move(attrs));
}

Result<Expr> parse_unary(Parser& p, Ctx c, List<Attribute> attrs) {
    if (p.peek_punct('&')) return parse_reference(p, c, std::move(attrs));
    if (p.peek_punct('-') || p.peek_punct('!') || p.peek_punct('*')) {
        return parse_prefix_op(p, c, std::move(attrs));
    }
    PL_TRY(Expr e, parse_primary(p, c));
    PL_TRY(e, parse_postfix(p, c, std::move(e)));
    return with_attrs(std::move(e), std::move(attrs));
}

// ---- delimited primaries

// `()`, `(e)`, `(e,)`, `(a, b)`.
PL_NOINLINE Result<Expr> parse_paren(Parser& p) {
    Delim paren;
    PL_TRY(Parser inner, p.parse_group(Delimiter::Parenthesis, paren));
    if (inner.eof()) return wrap(ExprTuple{paren, {}});
    PL_TRY(Expr first, parse_group_expr(inner));
    if (inner.eof()) return wrap(ExprParen{paren, std::move(first)});
    Expr e = wrap(ExprTuple{paren, {}});
    PL_CHECK(parse_elems_after(inner, e.kind.get<ExprTuple>().elems, std::move(first)));
    return e;
}

// `[a, b]` or `[e; n]`.
PL_NOINLINE Result<Expr> parse_array(Parser& p) {
    Delim bracket;
    PL_TRY(Parser inner, p.parse_group(Delimiter::Bracket, bracket));
    if (inner.eof()) return wrap(ExprArray{bracket, {}});
    PL_TRY(Expr first, parse_group_expr(inner));
    if (Opt<Punct> semi = inner.parse_optional_punct(';')) {
        PL_TRY(Expr len, parse_group_expr(inner));
        PL_CHECK(inner.expect_end());
        return wrap(ExprRepeat{bracket, std::move(first), *semi, std::move(len)});
    }
    Expr e = wrap(ExprArray{bracket, {}});
    PL_CHECK(parse_elems_after(inner, e.kind.get<ExprArray>().elems, std::move(first)));
    return e;
}

// Macro tokens in an invisible group (`$e:expr` from `macro_rules!`) hold one expression.
PL_NOINLINE Result<Expr> parse_invisible_group(Parser& p) {
    Delim delim;
    PL_TRY(Parser inner, p.parse_group(Delimiter::None, delim));
    PL_TRY(Expr e, parse_group_expr(inner));
    PL_CHECK(inner.expect_end());
    return wrap(ExprGroup{delim, std::move(e)});
}

// ---- paths, struct literals and macros

PL_NOINLINE Status parse_field_name(Parser& q, FieldValue& field) {
    PL_TRY(field.attrs, parse_outer_attributes(q));
    PL_TRY(field.member, parse_field_member(q));
    return ok_status();
}

Status parse_field_value(Parser& q, FieldValue& field) {
    PL_CHECK(parse_field_name(q, field));
    bool shorthand = field.member.kind.is<Ident>() && !q.peek_punct(':');
    if (shorthand) return ok_status();  // `S { x }`
    PL_TRY(Punct colon, q.parse_punct(':'));
    PL_TRY(Expr value, parse_group_expr(q));
    field.value = std::make_pair(colon, std::move(value));
    return ok_status();
}

// The braces of `Path { a, b: 1, 0: x, ..base }`.
Status parse_struct_body(Parser& q, ExprStruct& s) {
    while (!q.eof()) {
        if (q.peek_op("..")) {
            s.dot2 = q.parse_op("..").value();
            if (!q.eof()) {
                PL_TRY(s.rest, parse_group_expr(q));
            }
            return q.expect_end();
        }
        auto& pair = s.fields.pairs.emplace_back();
        PL_CHECK(parse_field_value(q, pair.value));
        if (q.eof()) break;
        PL_TRY(pair.sep, q.parse_punct(','));
    }
    return ok_status();
}

// Turns the path expression `e` into the path of a struct literal, in place.
PL_NOINLINE ExprStruct& become_struct(Expr& e) {
    ExprPath& path = e.kind.get<ExprPath>();
    e.kind = ExprStruct{std::move(path.qself), std::move(path.path), {}, {}, std::nullopt, std::nullopt};
    return e.kind.get<ExprStruct>();
}

PL_NOINLINE Status become_macro(Parser& p, Expr& e) {
    PL_TRY(Macro mac, parse_macro_after_path(p, std::move(e.kind.get<ExprPath>().path)));
    e.kind = ExprMacro{std::move(mac)};
    return ok_status();
}

// A path expression, a struct literal `S { .. }` (not in a condition) or a macro `m!(..)`.
PL_NOINLINE Result<Expr> parse_path_start(Parser& p, Ctx c) {
    PL_TRY(Expr e, parse_path_expr(p));
    if (!e.kind.get<ExprPath>().qself && peek_macro_bang(p)) {
        PL_CHECK(become_macro(p, e));
    } else if (!c.no_struct && p.peek_group(Delimiter::Brace)) {
        ExprStruct& s = become_struct(e);
        PL_TRY(Parser body, p.parse_group(Delimiter::Brace, s.brace));
        PL_CHECK(parse_struct_body(body, s));
    }
    return e;
}

// ---- closures and blocks

PL_NOINLINE Result<Expr> parse_block_expr(Parser& p) {
    PL_TRY(Block block, parse_block(p));
    return wrap(ExprBlock{std::nullopt, std::move(block)});
}

// A pattern kept on the heap: patterns are large, and loops and `let` recurse after reading one.
PL_NOINLINE Status parse_closure_param(Parser& p, ClosureParam& param) {
    PL_TRY(param.attrs, parse_outer_attributes(p));
    PL_TRY(param.pat, parse_pat_no_top_alt(p));
    if (Opt<Punct> colon = p.parse_optional_punct(':')) {
        PL_TRY(Type ty, parse_type(p));
        param.ty = std::make_pair(*colon, std::move(ty));
    }
    return ok_status();
}

// Everything up to the body: binder, qualifiers, `|params|` (or `||`), return type.
PL_NOINLINE Status parse_closure_head(Parser& p, ExprClosure& cl) {
    PL_TRY(cl.lifetimes, parse_bound_lifetimes(p));
    cl.const_kw = p.parse_optional_keyword("const");
    cl.static_kw = p.parse_optional_keyword("static");
    cl.async_kw = p.parse_optional_keyword("async");
    cl.move_kw = p.parse_optional_keyword("move");
    PL_TRY(cl.or1, p.parse_punct('|'));
    while (!p.peek_punct('|')) {
        auto& pair = cl.params.pairs.emplace_back();
        PL_CHECK(parse_closure_param(p, pair.value));
        if (p.peek_punct('|')) break;
        PL_TRY(pair.sep, p.parse_punct(','));
    }
    PL_TRY(cl.or2, p.parse_punct('|'));
    PL_TRY(cl.output, parse_return_type(p));
    return ok_status();
}

// A closure's body runs to the end of the expression; with a return type it must be a block.
PL_NOINLINE Expr new_closure() { return wrap(ExprClosure{{}, {}, {}, {}, {}, {}, {}, {}, {}, Expr{}}); }

PL_NOINLINE Result<Expr> parse_closure(Parser& p, Ctx c) {
    Expr e = new_closure();
    ExprClosure& cl = e.kind.get<ExprClosure>();
    PL_CHECK(parse_closure_head(p, cl));
    if (cl.output.arrow) {
        PL_TRY(cl.body, parse_block_expr(p));
    } else {
        PL_TRY(cl.body, parse_operand(p, operand_ctx(c), Prec::Lowest));
    }
    return e;
}

// A closure binder `for<'a>` or `for<>`; `for <T as Tr>::C in x` is a loop over a path pattern.
bool peek_closure_binder(const Parser& p) {
    return p.peek_keyword("for") && p.peek_punct('<', 1) && (p.peek_lifetime(2) || p.peek_punct('>', 2));
}

bool peek_closure(const Parser& p) {
    size_t n = 0;
    if (peek_closure_binder(p)) return true;
    for (std::string_view kw : {"const", "static", "async", "move"}) {
        if (p.peek_keyword(kw, n)) ++n;
    }
    return p.peek_punct('|', n);
}

// ---- blocks, conditionals and loops

// The head of `if`/`while`: no struct literal, `let` and let chains allowed.
Result<Expr> parse_condition(Parser& p) {
    return parse_operand(p, Ctx::of({.no_struct = true}).allowing_let(), Prec::Lowest);
}

// The head of `match`/`for`: no struct literal.
Result<Expr> parse_scrutinee(Parser& p) { return parse_operand(p, Ctx::of({.no_struct = true}), Prec::Lowest); }

Result<Expr> parse_else_branch(Parser& p) {
    if (p.peek_keyword("if")) return parse_if(p);
    if (!peek_block(p)) return p.expected("`{` or `if`");
    return parse_block_expr(p);
}

// `if cond {..} else if cond {..} else {..}`; each `else if` is one level deeper.
PL_NOINLINE Result<Expr> parse_if(Parser& p) {
    DepthGuard guard(p);
    PL_CHECK(guard.status());
    Ident if_kw = p.bump().as_ident();
    PL_TRY(Expr cond, parse_condition(p));
    PL_TRY(Block then_branch, parse_block(p));
    Expr e = wrap(ExprIf{if_kw, std::move(cond), std::move(then_branch), std::nullopt, std::nullopt});
    ExprIf& node = e.kind.get<ExprIf>();
    node.else_kw = p.parse_optional_keyword("else");
    if (node.else_kw) {
        PL_TRY(node.else_branch, parse_else_branch(p));
    }
    return e;
}

// `let pat = expr` in a condition; the scrutinee binds tighter than `&&` and `||`.
PL_NOINLINE Result<Expr> parse_let(Parser& p) {
    Ident let_kw = p.bump().as_ident();
    PL_TRY(Pat pat, parse_pat(p));
    PL_TRY(Punct eq, p.parse_punct('='));
    PL_TRY(Expr scrutinee, parse_operand(p, Ctx::of({.no_struct = true}), tighter(Prec::And)));
    return wrap(ExprLet{let_kw, std::move(pat), eq, std::move(scrutinee)});
}

// Everything of an arm before its body: attributes, pattern, guard, `=>`.
PL_NOINLINE Status parse_arm_head(Parser& q, Arm& arm) {
    PL_TRY(arm.attrs, parse_outer_attributes(q));
    PL_TRY(arm.pat, parse_pat(q));
    if (Opt<Ident> if_kw = q.parse_optional_keyword("if")) {
        PL_TRY(Expr cond, parse_operand(q, Ctx{}.allowing_let(), Prec::Lowest));
        arm.guard = std::make_pair(*if_kw, std::move(cond));
    }
    PL_TRY(arm.fat_arrow, q.parse_op("=>"));
    return ok_status();
}

PL_NOINLINE Arm& new_arm(List<Arm>& arms) {
    return arms.emplace_back(Arm{{}, {}, std::nullopt, {}, Expr{}, std::nullopt});
}

// An arm body is read like a statement: a block-like body ends the arm and needs no comma.
Status parse_arms(Parser& q, List<Arm>& arms) {
    while (!q.eof()) {
        Arm& arm = new_arm(arms);
        PL_CHECK(parse_arm_head(q, arm));
        PL_TRY(arm.body, parse_operand(q, Ctx::of({.stmt_expr = true}), Prec::Lowest));
        arm.comma = q.parse_optional_punct(',');
        if (!arm.comma && !q.eof() && !is_block_like(arm.body)) return q.expected("`,`");
    }
    return ok_status();
}

PL_NOINLINE Expr new_match(const Ident& match_kw, Expr scrutinee) {
    return wrap(ExprMatch{match_kw, std::move(scrutinee), {}, {}, {}});
}

PL_NOINLINE Result<Expr> parse_match(Parser& p) {
    Ident match_kw = p.bump().as_ident();
    PL_TRY(Expr scrutinee, parse_scrutinee(p));
    Expr e = new_match(match_kw, std::move(scrutinee));
    ExprMatch& m = e.kind.get<ExprMatch>();
    PL_TRY(Parser body, p.parse_group(Delimiter::Brace, m.brace));
    PL_TRY(m.inner_attrs, parse_inner_attributes(body));
    PL_CHECK(parse_arms(body, m.arms));
    return e;
}

PL_NOINLINE Result<Expr> parse_loop(Parser& p) {
    Ident loop_kw = p.bump().as_ident();
    PL_TRY(Block body, parse_block(p));
    return wrap(ExprLoop{std::nullopt, loop_kw, std::move(body)});
}

PL_NOINLINE Result<Expr> parse_while(Parser& p) {
    Ident while_kw = p.bump().as_ident();
    PL_TRY(Expr cond, parse_condition(p));
    PL_TRY(Block body, parse_block(p));
    return wrap(ExprWhile{std::nullopt, while_kw, std::move(cond), std::move(body)});
}

PL_NOINLINE Result<Expr> parse_for(Parser& p) {
    Ident for_kw = p.bump().as_ident();
    PL_TRY(Pat pat, parse_pat(p));
    PL_TRY(Ident in_kw, p.parse_keyword("in"));
    PL_TRY(Expr iter, parse_scrutinee(p));
    PL_TRY(Block body, parse_block(p));
    return wrap(ExprForLoop{std::nullopt, for_kw, std::move(pat), in_kw, std::move(iter), std::move(body)});
}

// `'a: loop`, `'a: while`, `'a: for`, `'a: {}`.
PL_NOINLINE void set_label(Expr& e, Label label) {
    if (auto* loop = e.kind.get_if<ExprLoop>()) loop->label = std::move(label);
    if (auto* loop = e.kind.get_if<ExprWhile>()) loop->label = std::move(label);
    if (auto* loop = e.kind.get_if<ExprForLoop>()) loop->label = std::move(label);
    if (auto* block = e.kind.get_if<ExprBlock>()) block->label = std::move(label);
}

Result<Expr> parse_labeled_body(Parser& p) {
    if (p.peek_keyword("loop")) return parse_loop(p);
    if (p.peek_keyword("while")) return parse_while(p);
    if (p.peek_keyword("for")) return parse_for(p);
    if (!peek_block(p)) return p.expected("`loop`, `while`, `for` or a block after a label");
    return parse_block_expr(p);
}

PL_NOINLINE Result<Expr> parse_labeled(Parser& p) {
    PL_TRY(Lifetime name, p.parse_lifetime());
    Label label{name, p.parse_punct(':').value()};
    PL_TRY(Expr e, parse_labeled_body(p));
    set_label(e, std::move(label));
    return e;
}

// `unsafe {}`, `async [move] {}`, `const {}`.
PL_NOINLINE Result<Expr> parse_keyword_block(Parser& p) {
    Ident kw = p.bump().as_ident();
    if (kw.text == "async") {
        Opt<Ident> move_kw = p.parse_optional_keyword("move");
        PL_TRY(Block block, parse_block(p));
        return wrap(ExprAsync{kw, move_kw, std::move(block)});
    }
    PL_TRY(Block block, parse_block(p));
    if (kw.text == "unsafe") return wrap(ExprUnsafe{kw, std::move(block)});
    return wrap(ExprConst{kw, std::move(block)});
}

bool peek_keyword_block(const Parser& p) {
    if (p.peek_keyword("async")) {
        return peek_block(p, 1) || (p.peek_keyword("move", 1) && peek_block(p, 2));
    }
    return (p.peek_keyword("unsafe") || p.peek_keyword("const")) && peek_block(p, 1);
}

// ---- blocks of unstable features: `try {}`, `gen {}`, `async gen {}`

// `try` is no keyword in 2015 code, where `try!(..)` is a macro; before a block it opens one.
bool peek_try_block(const Parser& p) { return p.peek_keyword("try") && peek_block(p, 1); }

PL_NOINLINE Result<Expr> parse_try_block(Parser& p) {
    Ident try_kw = p.bump().as_ident();
    PL_TRY(Block block, parse_block(p));
    return wrap(ExprTryBlock{try_kw, std::move(block)});
}

// `gen` is a keyword only from edition 2024; before a block (or `move` and a block) it opens one.
bool peek_gen_block(const Parser& p) {
    size_t n = p.peek_keyword("async") ? 1 : 0;
    if (!p.peek_keyword("gen", n)) return false;
    ++n;
    if (p.peek_keyword("move", n)) ++n;
    return peek_block(p, n);
}

PL_NOINLINE Result<Expr> parse_gen_block(Parser& p) {
    ExprGen gen{p.parse_optional_keyword("async"), p.bump().as_ident(), std::nullopt, {}};
    gen.move_kw = p.parse_optional_keyword("move");
    PL_TRY(gen.block, parse_block(p));
    return wrap(std::move(gen));
}

// ---- jumps

Opt<Lifetime> parse_optional_label_use(Parser& p) {
    if (!p.peek_lifetime()) return std::nullopt;
    return p.parse_lifetime().value();
}

Result<Opt<Expr>> parse_optional_operand(Parser& p, Ctx c) {
    if (!can_begin_expr(p, operand_ctx(c))) return Opt<Expr>();
    PL_TRY(Expr e, parse_operand(p, operand_ctx(c), Prec::Lowest));
    return Opt<Expr>(std::move(e));
}

// `break 'a value`, `continue 'a`, `return value`, `yield value`.
PL_NOINLINE Result<Expr> parse_jump(Parser& p, Ctx c) {
    Ident kw = p.bump().as_ident();
    if (kw.text == "continue") return wrap(ExprContinue{kw, parse_optional_label_use(p)});
    Opt<Lifetime> label;
    if (kw.text == "break") label = parse_optional_label_use(p);
    PL_TRY(Opt<Expr> value, parse_optional_operand(p, c));
    if (kw.text == "break") return wrap(ExprBreak{kw, std::move(label), std::move(value)});
    if (kw.text == "return") return wrap(ExprReturn{kw, std::move(value)});
    return wrap(ExprYield{kw, std::move(value)});
}

bool peek_jump(const Parser& p) {
    return p.peek_keyword("break") || p.peek_keyword("continue") || p.peek_keyword("return") || p.peek_keyword("yield");
}

// `become f(x)`: a tail call, which always has its operand.
PL_NOINLINE Result<Expr> parse_become(Parser& p, Ctx c) {
    Ident become_kw = p.bump().as_ident();
    PL_TRY(Expr call, parse_operand(p, operand_ctx(c), Prec::Lowest));
    return wrap(ExprBecome{become_kw, std::move(call)});
}

bool peek_yeet(const Parser& p) { return p.peek_keyword("do") && p.peek_keyword("yeet", 1); }

// `do yeet` or `do yeet value`.
PL_NOINLINE Result<Expr> parse_yeet(Parser& p, Ctx c) {
    Ident do_kw = p.bump().as_ident();
    Ident yeet_kw = p.bump().as_ident();
    PL_TRY(Opt<Expr> value, parse_optional_operand(p, c));
    return wrap(ExprYeet{do_kw, yeet_kw, std::move(value)});
}

// ---- primaries

// A literal, `true`, `false` or `_`.
PL_NOINLINE Expr token_expr(Parser& p) {
    const TokenTree& t = p.bump();
    if (t.is_literal()) return wrap(ExprLit{t.as_literal()});
    if (t.is_ident("_")) return wrap(ExprInfer{t.as_ident()});
    return wrap(ExprLit{t.as_ident()});
}

bool peek_token_expr(const Parser& p) {
    return p.peek_literal() || p.peek_keyword("true") || p.peek_keyword("false") || p.peek_keyword("_");
}

PL_NOINLINE MacroError expected_expression(const Parser& p) { return p.expected("expression"); }

PL_NOINLINE Result<Expr> parse_keyword_expr(Parser& p, Ctx c) {
    if (p.peek_keyword("if")) return parse_if(p);
    if (p.peek_keyword("match")) return parse_match(p);
    if (p.peek_keyword("loop")) return parse_loop(p);
    if (p.peek_keyword("while")) return parse_while(p);
    if (peek_gen_block(p)) return parse_gen_block(p);
    if (peek_keyword_block(p)) return parse_keyword_block(p);
    if (peek_closure(p)) return parse_closure(p, c);
    if (p.peek_keyword("for")) return parse_for(p);
    if (peek_jump(p)) return parse_jump(p, c);
    if (p.peek_keyword("become")) return parse_become(p, c);
    if (peek_yeet(p)) return parse_yeet(p, c);
    if (p.peek_keyword("let") && c.let_ok) return parse_let(p);
    return expected_expression(p);
}

PL_NOINLINE Result<Expr> parse_primary(Parser& p, Ctx c) {
    const TokenTree* t = p.peek();
    if (!t) return expected_expression(p);
    if (peek_token_expr(p)) return token_expr(p);
    if (t->is_group(Delimiter::Parenthesis)) return parse_paren(p);
    if (t->is_group(Delimiter::Bracket)) return parse_array(p);
    if (peek_label(p)) return parse_labeled(p);  // before groups: a label may be a `$l:lifetime`
    if (t->is_group(Delimiter::None)) {
        if (!c.no_struct && peek_path_group_before(p, Delimiter::Brace)) return parse_path_start(p, c);
        return parse_invisible_group(p);
    }
    if (t->is_group(Delimiter::Brace)) return parse_block_expr(p);
    if (p.peek_punct('|')) return parse_closure(p, c);
    // Where a struct literal may not stand, `try` and `gen` before braces stay names, as the
    // variables of older editions: `if gen { .. }`.
    if (!c.no_struct && peek_try_block(p)) return parse_try_block(p);
    if (!c.no_struct && peek_gen_block(p)) return parse_gen_block(p);
    if (Block* hole = p.take_hole<Block>()) return wrap(ExprBlock{std::nullopt, std::move(*hole)});
    if (peek_path_start(p) || p.peek_punct('<')) return parse_path_start(p, c);
    if (t->is_ident()) return parse_keyword_expr(p, c);
    return expected_expression(p);
}

}  // namespace

// A block, a literal, a negated literal or a name.
Result<Expr> parse_const_arg(Parser& p) {
    if (p.peek_group(Delimiter::Brace)) return parse_block_expr(p);
    if (p.peek_invisible()) return parse_invisible_group(p);
    if (p.peek_keyword("true") || p.peek_keyword("false")) return wrap(ExprLit{p.bump().as_ident()});
    if (p.peek_punct('-')) {
        Punct minus = p.bump().as_punct();
        PL_TRY(Literal lit, p.parse_literal());
        return wrap(ExprUnary{minus, wrap(ExprLit{lit})});
    }
    if (p.peek_literal()) return wrap(ExprLit{p.bump().as_literal()});
    if (!(peek_path_start(p) || p.peek_punct('<'))) return p.expected("const argument");
    return parse_path_expr(p);
}

// ---- shared with the statement parser

bool is_block_like(const Expr& e) {
    const Expr* cur = &e;
    while (const auto* group = cur->kind.get_if<ExprGroup>()) cur = &group->expr;
    return cur->kind.is<ExprIf>() || cur->kind.is<ExprMatch>() || cur->kind.is<ExprBlock>() ||
           cur->kind.is<ExprUnsafe>() || cur->kind.is<ExprWhile>() || cur->kind.is<ExprLoop>() ||
           cur->kind.is<ExprForLoop>() || cur->kind.is<ExprConst>() || cur->kind.is<ExprTryBlock>();
}

// In statement position a block-like expression is complete: only `?` and `.` continue it, as
// in the compiler (`match x {}.f()` is one expression, `if x {} (a)` two statements).
Result<Expr> parse_postfix(Parser& p, Ctx c, Expr e) {
    ChainDepth chain(p);
    for (;;) {
        bool complete = c.stmt_expr && is_block_like(e);
        if (p.peek_punct('?')) {
            PL_CHECK(chain.deeper());
            Punct question = p.bump().as_punct();
            e = wrap(ExprTry{std::move(e), question});
        } else if (p.peek_punct('.') && !p.peek_op("..")) {
            PL_CHECK(chain.deeper());
            PL_TRY(e, parse_dot_suffix(p, std::move(e)));
        } else if (!complete && p.peek_group(Delimiter::Parenthesis)) {
            PL_CHECK(chain.deeper());
            PL_TRY(e, parse_call(p, std::move(e)));
        } else if (!complete && p.peek_group(Delimiter::Bracket)) {
            PL_CHECK(chain.deeper());
            PL_TRY(e, parse_index(p, std::move(e)));
        } else {
            return e;
        }
    }
}

Result<Expr> parse_assoc_rest(Parser& p, Ctx c, Prec min, Expr lhs) {
    ChainDepth chain(p);
    for (;;) {
        if (c.stmt_expr && is_block_like(lhs)) return lhs;
        // `let` binds only through `&&`; `let a = b || c` is left for the caller to reject.
        if (lhs.kind.is<ExprLet>() && !p.peek_op("&&")) return lhs;
        if (p.peek_keyword("as") && min <= Prec::Cast) {
            PL_CHECK(chain.deeper());
            PL_TRY(lhs, parse_cast(p, std::move(lhs)));
            continue;
        }
        const BinaryOp* op = peek_binary_op(p);
        if (!op || op->prec < min) return lhs;
        PL_CHECK(chain.deeper());
        PL_TRY(lhs, parse_binary_rest(p, c, *op, std::move(lhs)));
        c.stmt_expr = false;
        if (op->assoc == Assoc::None) {
            const BinaryOp* next = peek_binary_op(p);
            if (next && next->prec == op->prec) return chained_error(p, *next);
        }
    }
}

Result<Expr> parse_assoc(Parser& p, Ctx c, Prec min, List<Attribute> attrs) {
    DepthGuard guard(p);
    PL_CHECK(guard.status());
    if (p.peek_op("..")) return parse_prefix_range(p, c, std::move(attrs));
    PL_TRY(Expr lhs, parse_unary(p, c, std::move(attrs)));
    return parse_assoc_rest(p, c, min, std::move(lhs));
}

// ---- entry points

Result<Expr> parse_expr(Parser& p, Restrictions r) { return parse_operand(p, Ctx::of(r), Prec::Lowest); }

}  // namespace pinlift::syntax
