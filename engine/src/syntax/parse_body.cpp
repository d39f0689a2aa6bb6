// Bodies and the expressions the rewriting keeps as tokens: blocks, const arguments, values.
#include "syntax/parse.hpp"

namespace pinlift::syntax {

using tok::Delimiter;

namespace {

// The trees from `start` to where `p` stands, which must be at least one.
Result<Expr> expr_since(const Parser& p, size_t start) {
    if (p.position() == start) return p.expected("expression");
    return Expr{p.tokens_since(start)};
}

}  // namespace

bool peek_block(const Parser& p, size_t n) {
    const TokenTree* t = p.peek(n);
    if (!t) return false;
    if (t->is_group(Delimiter::Brace)) return true;
    return t->is_group(Delimiter::None) && t->stream.size() == 1 && t->stream[0].is_group(Delimiter::Brace);
}

Result<Block> parse_block(Parser& p) {
    Block block;
    Parser outer = p;
    Parser* braces = &p;
    if (peek_block(p) && p.peek_invisible()) {  // a `$b:block`
        Delim group;
        outer = p.parse_group(Delimiter::None, group).value();
        block.group = group;
        braces = &outer;
    }
    PL_TRY(Parser body, braces->parse_group(Delimiter::Brace, block.brace));
    PL_TRY(block.inner_attrs, parse_inner_attributes(body));
    const size_t start = body.position();
    while (!body.eof()) body.bump();
    block.stmts = body.tokens_since(start);
    return block;
}

// A block, a literal, a negated literal, or a name or path.
Result<Expr> parse_const_arg(Parser& p) {
    const size_t start = p.position();
    if (p.peek_group(Delimiter::Brace) || p.peek_invisible() || p.peek_keyword("true") || p.peek_keyword("false") ||
        p.peek_literal()) {
        p.bump();
    } else if (p.peek_punct('-')) {
        p.bump();
        PL_CHECK(p.parse_literal());
    } else if (peek_path_start(p) || p.peek_punct('<')) {
        PL_CHECK(parse_qpath(p, PathStyle::Expr));
    } else {
        return p.expected("const argument");
    }
    return Expr{p.tokens_since(start)};
}

Result<Expr> parse_value_expr(Parser& p) {
    const size_t start = p.position();
    while (!p.eof() && !p.peek_punct(';') && !peek_member_head(p)) p.bump();
    return expr_since(p, start);
}

Result<Expr> parse_rest_expr(Parser& p) {
    const size_t start = p.position();
    while (!p.eof()) p.bump();
    return expr_since(p, start);
}

}  // namespace pinlift::syntax
