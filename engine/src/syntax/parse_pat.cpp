// Parsing patterns: bindings, literals, ranges, paths, structs, tuples, slices, references, or-patterns.
#include "syntax/parse.hpp"

namespace pinlift::syntax {

namespace {

Result<Pat> parse_single_pat(Parser& p, bool allow_range);

// A single identifier binds unless a path, a call, a struct, a macro or a range continues it.
bool peek_binding(const Parser& p) {
    if (!p.peek_ident()) return false;
    return !p.peek_op("::", 1) && !p.peek_group(tok::Delimiter::Parenthesis, 1) &&
           !p.peek_group(tok::Delimiter::Brace, 1) && !p.peek_punct('!', 1) && !p.peek_op("..", 1);
}

// `..=`, `...` or `..`, longest first.
Opt<Op> parse_optional_range_limits(Parser& p) {
    if (Opt<Op> op = p.parse_optional_op("..=")) return op;
    if (Opt<Op> op = p.parse_optional_op("...")) return op;
    return p.parse_optional_op("..");
}

// Whether a range continues the bound just read. Under `&` only `...` may (`&0...9`, from
// edition 2018 code): `&a..=b` would be ambiguous, and the compiler rejects it.
bool peek_range_limits(const Parser& p, bool allow_range) { return allow_range ? p.peek_op("..") : p.peek_op("..."); }

// ---- literals and range bounds

bool peek_literal_start(const Parser& p) {
    return p.peek_literal() || (p.peek_punct('-') && p.peek_literal(1)) || p.peek_keyword("true") ||
           p.peek_keyword("false");
}

// A literal, a negated literal, `true` or `false`, kept as its tokens.
Result<Expr> parse_literal_expr(Parser& p) {
    const size_t start = p.position();
    if (p.peek_keyword("true") || p.peek_keyword("false")) {
        p.bump();
    } else {
        p.parse_optional_punct('-');
        PL_CHECK(p.parse_literal());
    }
    return Expr{p.tokens_since(start)};
}

bool peek_const_block(const Parser& p) { return p.peek_keyword("const") && p.peek_group(tok::Delimiter::Brace, 1); }

Result<Expr> parse_const_block_expr(Parser& p) {
    const size_t start = p.position();
    p.bump();
    p.bump();
    return Expr{p.tokens_since(start)};
}

bool peek_range_bound(const Parser& p) {
    return peek_literal_start(p) || peek_const_block(p) || peek_path_start(p) || p.peek_punct('<') ||
           p.peek_invisible();
}

// The upper bound of a range pattern: a literal, a const block, a path, or a `$l:literal` or
// `$p:path` in its invisible group.
Result<Expr> parse_range_bound(Parser& p) {
    if (p.peek_invisible()) return Expr{TokenStream{p.bump()}};
    if (!peek_range_bound(p)) return p.expected("range end");
    if (peek_literal_start(p)) return parse_literal_expr(p);
    if (peek_const_block(p)) return parse_const_block_expr(p);
    const size_t start = p.position();
    PL_CHECK(parse_qpath(p, PathStyle::Expr));
    return Expr{p.tokens_since(start)};
}

// `start..=end`, `start...end`, `start..end`, `start..` after a parsed start; only `..` may
// leave the end open.
Result<Pat> parse_range_after(Parser& p, Expr start) {
    PatRange range{Expr(std::move(start)), parse_optional_range_limits(p).value(), none};
    if (!range.limits.is("..") || peek_range_bound(p)) {
        PL_TRY(range.end, parse_range_bound(p));
    }
    return Pat{std::move(range)};
}

// A literal or const block, possibly starting a range.
Result<Pat> parse_literal_pat(Parser& p, bool allow_range) {
    Result<Expr> lit = peek_const_block(p) ? parse_const_block_expr(p) : parse_literal_expr(p);
    if (!lit.ok()) return std::move(lit).error();
    if (peek_range_limits(p, allow_range)) return parse_range_after(p, std::move(lit).value());
    return Pat{PatLit{Expr(std::move(lit).value())}};
}

// `..=end`, `..end`, or `..` (a rest pattern) when no range end follows.
Result<Pat> parse_leading_dots(Parser& p, bool) {
    const bool inclusive = p.peek_op("..=");
    Op limits = inclusive ? p.parse_op("..=").value() : p.parse_op("..").value();
    if (!inclusive && !peek_range_bound(p)) return Pat{PatRest{limits}};
    PatRange range{none, limits, none};
    PL_TRY(range.end, parse_range_bound(p));
    return Pat{std::move(range)};
}

// ---- bindings

Result<Pat> parse_binding(Parser& p, bool) {
    PatIdent ident;
    ident.ref_kw = p.parse_optional_keyword("ref");
    ident.mut_kw = p.parse_optional_keyword("mut");
    PL_TRY(ident.ident, p.parse_ident());
    if (Opt<Punct> at = p.parse_optional_punct('@')) {
        PL_TRY(Pat sub, parse_pat_no_top_alt(p));
        ident.subpat = std::pair<Punct, Pat>{*at, Pat(std::move(sub))};
    }
    return Pat{std::move(ident)};
}

Result<Pat> parse_reference_pat(Parser& p, bool) {
    Punct and_ = p.bump().as_punct();
    Opt<Ident> mut_kw = p.parse_optional_keyword("mut");
    Result<Pat> inner = parse_single_pat(p, false);
    if (!inner.ok()) return std::move(inner).error();
    return Pat{PatReference{and_, mut_kw, Pat(std::move(inner).value())}};
}

// ---- delimited patterns

// Comma-separated patterns filling a group, each allowing alternatives.
Result<Punctuated<Pat>> parse_pat_list(Parser& inner) {
    Punctuated<Pat> elems;
    while (!inner.eof()) {
        PL_TRY(Pat pat, parse_pat(inner));
        elems.pairs.push_back({std::move(pat), inner.parse_optional_punct(',')});
        if (!elems.pairs.back().sep) break;
    }
    PL_CHECK(inner.expect_end());
    return elems;
}

// `(p)` is parenthesised; `()`, `(p,)`, `(a, b)` and `(..)` are tuples.
Result<Pat> parse_paren_or_tuple(Parser& p, bool) {
    Delim paren;
    PL_TRY(Parser inner, p.parse_group(tok::Delimiter::Parenthesis, paren));
    PL_TRY(Punctuated<Pat> elems, parse_pat_list(inner));
    bool single = elems.size() == 1 && !elems.trailing_sep();
    if (single && !elems[0].kind.is<PatRest>()) {
        return Pat{PatParen{paren, Pat(std::move(elems.pairs.front().value))}};
    }
    return Pat{PatTuple{paren, std::move(elems)}};
}

Result<Pat> parse_slice(Parser& p, bool) {
    Delim bracket;
    PL_TRY(Parser inner, p.parse_group(tok::Delimiter::Bracket, bracket));
    PL_TRY(Punctuated<Pat> elems, parse_pat_list(inner));
    return Pat{PatSlice{bracket, std::move(elems)}};
}

// A forwarded `$p:pat`; a `$l:literal` or `$p:path` in its group may also start a range.
Result<Pat> parse_pat_group(Parser& p, bool allow_range) {
    if (allow_range ? p.peek_op("..", 1) : p.peek_op("...", 1))
        return parse_range_after(p, Expr{TokenStream{p.bump()}});
    Delim delim;
    PL_TRY(Parser inner, p.parse_group(tok::Delimiter::None, delim));
    PL_TRY(Pat pat, parse_pat(inner));
    PL_CHECK(inner.expect_end());
    return Pat{PatGroup{delim, std::move(pat)}};
}

// ---- struct patterns

// `a`, `ref mut a`, `a: p`, `0: p`.
Result<FieldPat> parse_field_pat(Parser& p, List<Attribute> attrs) {
    FieldPat field{std::move(attrs), none, Pat{PatWild{}}};
    bool named = (p.peek_any_ident() || p.peek_literal()) && p.peek_punct(':', 1) && !p.peek_op("::", 1);
    if (!named) {
        PatIdent ident;
        ident.ref_kw = p.parse_optional_keyword("ref");
        ident.mut_kw = p.parse_optional_keyword("mut");
        PL_TRY(ident.ident, p.parse_ident());
        field.pat = Pat{std::move(ident)};
        return field;
    }
    Member member = p.peek_literal() ? Member{p.bump().as_literal()} : Member{p.bump().as_ident()};
    field.member = std::pair<Member, Punct>{std::move(member), p.bump().as_punct()};
    PL_TRY(field.pat, parse_pat(p));
    return field;
}

Status parse_struct_fields(Parser& inner, PatStruct& pat) {
    while (!inner.eof()) {
        PL_TRY(List<Attribute> attrs, parse_outer_attributes(inner));
        if (inner.peek_op("..") && !inner.peek_op("..=") && !inner.peek_op("...")) {
            pat.rest = PatRestField{std::move(attrs), inner.parse_op("..").value()};
            break;
        }
        PL_TRY(FieldPat field, parse_field_pat(inner, std::move(attrs)));
        pat.fields.pairs.push_back({std::move(field), inner.parse_optional_punct(',')});
        if (!pat.fields.pairs.back().sep) break;
    }
    return inner.expect_end();
}

// ---- paths

using QPath = std::pair<Opt<QSelf>, Path>;

Result<Pat> parse_tuple_struct_pat(Parser& p, QPath&& qpath, bool) {
    PatTupleStruct pat{std::move(qpath.first), std::move(qpath.second), {}, {}};
    PL_TRY(Parser inner, p.parse_group(tok::Delimiter::Parenthesis, pat.paren));
    PL_TRY(pat.elems, parse_pat_list(inner));
    return Pat{std::move(pat)};
}

Result<Pat> parse_struct_pat(Parser& p, QPath&& qpath, bool) {
    PatStruct pat{std::move(qpath.first), std::move(qpath.second), {}, {}, none};
    PL_TRY(Parser inner, p.parse_group(tok::Delimiter::Brace, pat.brace));
    PL_CHECK(parse_struct_fields(inner, pat));
    return Pat{std::move(pat)};
}

Result<Pat> parse_macro_pat(Parser& p, QPath&& qpath, bool) {
    PL_TRY(Macro mac, parse_macro_after_path(p, std::move(qpath.second)));
    return Pat{PatMacro{std::move(mac)}};
}

Result<Pat> parse_path_only_pat(Parser&, QPath&& qpath, bool) {
    return Pat{PatPath{ExprPath{std::move(qpath.first), std::move(qpath.second)}}};
}

// What follows a path decides its pattern: a macro, a tuple struct, a struct, a range, or the
// path itself. Called through the pointer so nested patterns do not share one large frame.
Result<Pat> parse_path_pat(Parser& p, bool allow_range) {
    const size_t start = p.position();
    PL_TRY(QPath qpath, parse_qpath(p, PathStyle::Expr));
    if (peek_range_limits(p, allow_range)) return parse_range_after(p, Expr{p.tokens_since(start)});
    using PathPatParser = Result<Pat> (*)(Parser&, QPath&&, bool);
    bool is_macro = !qpath.first && p.peek_punct('!') && p.peek(1) && p.peek(1)->is_group() &&
                    p.peek(1)->delimiter != tok::Delimiter::None;
    PathPatParser parse = is_macro                                    ? parse_macro_pat
                          : p.peek_group(tok::Delimiter::Parenthesis) ? parse_tuple_struct_pat
                          : p.peek_group(tok::Delimiter::Brace)       ? parse_struct_pat
                                                                      : parse_path_only_pat;
    return parse(p, std::move(qpath), allow_range);
}

Result<Pat> parse_wild(Parser& p, bool) { return Pat{PatWild{p.bump().as_ident()}}; }

Result<Pat> parse_box_pat(Parser& p, bool) {
    Ident box_kw = p.bump().as_ident();
    PL_TRY(Pat pat, parse_pat_no_top_alt(p));
    return Pat{PatBox{box_kw, std::move(pat)}};
}

using PatParser = Result<Pat> (*)(Parser&, bool);

// The parser for the pattern that starts here, or null. Calling through the pointer keeps every
// alternative in its own frame, so each nesting level costs only the frame it uses.
PatParser select_pat_parser(const Parser& p) {
    if (peek_path_group_before(p, tok::Delimiter::Parenthesis) || peek_path_group_before(p, tok::Delimiter::Brace)) {
        return parse_path_pat;
    }
    if (p.peek_group(tok::Delimiter::None)) return parse_pat_group;
    if (p.peek_group(tok::Delimiter::Parenthesis)) return parse_paren_or_tuple;
    if (p.peek_group(tok::Delimiter::Bracket)) return parse_slice;
    if (p.peek_keyword("_")) return parse_wild;
    if (p.peek_keyword("box")) return parse_box_pat;
    if (p.peek_punct('&')) return parse_reference_pat;
    if (p.peek_op("..")) return parse_leading_dots;
    if (peek_literal_start(p) || peek_const_block(p)) return parse_literal_pat;
    if (p.peek_keyword("ref") || p.peek_keyword("mut") || peek_binding(p)) return parse_binding;
    if (peek_path_start(p) || p.peek_punct('<')) return parse_path_pat;
    return nullptr;
}

// One alternative; `allow_range` is false under `&`, where `&a..=b` would be ambiguous.
Result<Pat> parse_single_pat(Parser& p, bool allow_range) {
    DepthGuard guard(p);
    PL_CHECK(guard.status());
    PatParser parse = select_pat_parser(p);
    if (!parse) return p.expected("pattern");
    return parse(p, allow_range);
}

}  // namespace

Result<Pat> parse_pat_no_top_alt(Parser& p) { return parse_single_pat(p, true); }

// Each alternative goes through parse_single_pat, whose guard bounds the recursion.
Result<Pat> parse_pat(Parser& p) {
    PatOr alternatives;
    alternatives.leading_vert = p.parse_optional_punct('|');
    for (;;) {
        PL_TRY(Pat pat, parse_pat_no_top_alt(p));
        alternatives.cases.pairs.push_back({std::move(pat), p.parse_optional_punct('|')});
        if (!alternatives.cases.pairs.back().sep) break;
    }
    if (!alternatives.leading_vert && alternatives.cases.size() == 1) {
        return std::move(alternatives.cases.pairs.front().value);
    }
    return Pat{std::move(alternatives)};
}

}  // namespace pinlift::syntax
