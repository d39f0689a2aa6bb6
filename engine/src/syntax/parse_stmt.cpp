// Parsing blocks and statements: `let`, nested items, macro statements and expression statements.
#include "syntax/parse.hpp"
#include "syntax/parse_expr_internal.hpp"

namespace pinlift::syntax {

using tok::Delimiter;

namespace {

// An expression statement needs `;` unless it is the block's tail or block-like.
Status finish_expr_stmt(Parser& p, Expr e, Stmt& stmt) {
    Opt<Punct> semi = p.parse_optional_punct(';');
    if (!semi && !p.eof() && !is_block_like(e)) return p.expected("`;`");
    StmtExpr& s = stmt.kind.emplace<StmtExpr>();
    s.expr = std::move(e);
    s.semi = semi;
    return ok_status();
}

// `m! {..}` stands alone unless `.` or `?` continues it, and so does `m!(..);`. Otherwise the
// invocation starts an expression statement (`m!(x).f()`, `m![a] + b`, a tail `m!(x)`).
PL_NOINLINE Status parse_macro_stmt(Parser& p, List<Attribute> attrs, Stmt& stmt) {
    PL_TRY(Path path, parse_path(p, PathStyle::Expr));
    PL_TRY(Macro mac, parse_macro_after_path(p, std::move(path)));
    bool continued = p.peek_punct('?') || (p.peek_punct('.') && !p.peek_op(".."));
    bool braces = mac.delim.kind == Delimiter::Brace;
    if ((braces && !continued) || p.peek_punct(';')) {
        StmtMacro& s = stmt.kind.emplace<StmtMacro>();
        s.attrs = std::move(attrs);
        s.mac = std::move(mac);
        s.semi = p.parse_optional_punct(';');
        return ok_status();
    }
    Expr e(Expr{std::move(attrs), ExprMacro{std::move(mac)}});
    PL_TRY(e, parse_postfix(p, Ctx{}, std::move(e)));
    PL_TRY(e, parse_assoc_rest(p, Ctx{}, Prec::Lowest, std::move(e)));
    return finish_expr_stmt(p, std::move(e), stmt);
}

PL_NOINLINE Status parse_local_head(Parser& p, Local& local) {
    PL_TRY(local.let_kw, p.parse_keyword("let"));
    PL_TRY(local.pat, parse_pat(p));
    if (Opt<Punct> colon = p.parse_optional_punct(':')) {
        PL_TRY(Type ty, parse_type(p));
        local.ty = std::make_pair(*colon, std::move(ty));
    }
    return ok_status();
}

// `let pat: T = init else { .. };`; a `$s:stmt` holds it without the `;`.
PL_NOINLINE Status parse_local(Parser& p, List<Attribute> attrs, Stmt& stmt) {
    Local& local = stmt.kind.emplace<Local>();
    local.attrs = std::move(attrs);
    PL_CHECK(parse_local_head(p, local));
    if (Opt<Punct> eq = p.parse_optional_punct('=')) {
        PL_TRY(List<Attribute> init_attrs, parse_outer_attributes(p));
        PL_TRY(Expr init, parse_assoc(p, Ctx{}, Prec::Lowest, std::move(init_attrs)));
        local.init = LocalInit{*eq, std::move(init), std::nullopt};
        if (Opt<Ident> else_kw = p.parse_optional_keyword("else")) {
            PL_TRY(Block diverge, parse_block(p));
            local.init->diverge = std::make_pair(*else_kw, Block(std::move(diverge)));
        }
    }
    local.semi = p.parse_optional_punct(';');
    if (!local.semi && !(p.eof() && stmt.group)) return p.expected("`;`");
    return ok_status();
}

PL_NOINLINE Status parse_item_stmt(Parser& p, List<Attribute> attrs, size_t start, Stmt& stmt) {
    PL_TRY(NestedItem item, parse_nested_item(p, std::move(attrs), start));
    stmt.kind = std::move(item);
    return ok_status();
}

// `macro name(..) { .. }`, with its attributes and visibility, kept as tokens.
PL_NOINLINE Status parse_macro_definition_stmt(Parser& p, size_t start, Stmt& stmt) {
    PL_CHECK(parse_visibility(p));
    PL_CHECK(parse_macro_definition(p));
    stmt.kind = StmtTokens{p.tokens_since(start)};
    return ok_status();
}

bool peek_macro_definition_stmt(const Parser& p) {
    Parser after_vis = p;
    (void)parse_visibility(after_vis);
    return peek_macro_definition(after_vis);
}

Status parse_stmt_into(Parser& p, Stmt& stmt);

// An invisible group holding a whole `let` or item is a forwarded `$s:stmt`; any other group
// at the start of a statement begins an expression (`$e:expr`, `$b:block`).
bool peek_stmt_group(const Parser& p) {
    if (!p.peek_invisible()) return false;
    Parser inner = p.nested(*p.peek());
    if (!parse_outer_attributes(inner).ok()) return false;
    return inner.peek_keyword("let") || peek_nested_item(inner) || peek_macro_definition_stmt(inner);
}

PL_NOINLINE Status parse_stmt_group(Parser& p, Stmt& stmt) {
    DepthGuard guard(p);
    PL_CHECK(guard.status());
    Delim delim;
    PL_TRY(Parser inner, p.parse_group(Delimiter::None, delim));
    stmt.group = delim;
    PL_CHECK(parse_stmt_into(inner, stmt));
    return inner.expect_end();
}

// One statement, written straight into its slot: statements are large, and this is on the
// path of every nested block.
Status parse_stmt_into(Parser& p, Stmt& stmt) {
    if (peek_stmt_group(p)) return parse_stmt_group(p, stmt);
    size_t start = p.position();
    PL_TRY(List<Attribute> attrs, parse_outer_attributes(p));
    if (p.peek_punct(';')) {
        if (!attrs.empty()) return p.error("expected statement after outer attribute");
        stmt.kind = StmtEmpty{p.bump().as_punct()};
        return ok_status();
    }
    if (p.peek_keyword("let")) return parse_local(p, std::move(attrs), stmt);
    if (peek_macro_call(p)) return parse_macro_stmt(p, std::move(attrs), stmt);
    if (peek_macro_definition_stmt(p)) return parse_macro_definition_stmt(p, start, stmt);
    if (peek_nested_item(p)) return parse_item_stmt(p, std::move(attrs), start, stmt);
    PL_TRY(Expr e, parse_assoc(p, Ctx::of({.stmt_expr = true}), Prec::Lowest, std::move(attrs)));
    return finish_expr_stmt(p, std::move(e), stmt);
}

// ---- statements the grammar cannot read

// Trees from the start of an item the grammar could not read to its end: its first brace group
// outside angle brackets (the body; a const argument `S<{ N }>` stands within them), or a `;`
// before one. Groups are single trees, so the run never splits one.
size_t unread_item_width(const Parser& p) {
    int angles = 0;
    for (size_t i = 0; const TokenTree* t = p.peek(i); ++i) {
        if (t->is_punct(';') || (angles <= 0 && t->is_group(Delimiter::Brace))) return i + 1;
        if (t->is_punct('<')) ++angles;
        if (t->is_punct('>') && !(i > 0 && (p.peek_op("->", i - 1) || p.peek_op("=>", i - 1)))) --angles;
    }
    return p.stream().size() - p.position();
}

// Trees from the start of any other unread statement through the next `;` at its level, or to
// the end of the block: wider than the statement may be, never narrower.
size_t unread_stmt_width(const Parser& p) {
    for (size_t i = 0; const TokenTree* t = p.peek(i); ++i) {
        if (t->is_punct(';')) return i + 1;
    }
    return p.stream().size() - p.position();
}

bool begins_as_item(const Parser& p) {
    Parser after_attrs = p;
    if (!parse_outer_attributes(after_attrs).ok()) return false;
    return peek_nested_item(after_attrs) && !peek_macro_definition_stmt(after_attrs);
}

// The fallback for a statement of a body that the grammar here does not read, such as syntax
// newer than the engine: the statement is kept as its tokens, so that a body the compiler
// accepts always expands. An item stays a nested item (never entered); anything else becomes
// a StmtTokens, in which `self` is renamed as in a macro's tokens.
void keep_unread_stmt(Parser& p, Stmt& stmt) {
    const bool item = begins_as_item(p);
    const size_t start = p.position();
    const size_t width = item ? unread_item_width(p) : unread_stmt_width(p);
    for (size_t i = 0; i < width; ++i) p.bump();
    stmt = Stmt{};
    if (item) {
        stmt.kind = NestedItem{p.tokens_since(start)};
    } else {
        stmt.kind = StmtTokens{p.tokens_since(start)};
    }
}

}  // namespace

bool peek_block(const Parser& p, size_t n) {
    const TokenTree* t = p.peek(n);
    if (!t) return false;
    if (t->is_group(Delimiter::Brace)) return true;
    return t->is_group(Delimiter::None) && t->stream.size() == 1 && t->stream[0].is_group(Delimiter::Brace);
}

Result<Block> parse_block(Parser& p) {
    DepthGuard guard(p);
    PL_CHECK(guard.status());
    if (Block* hole = p.take_hole<Block>()) return std::move(*hole);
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
    PL_TRY(block.stmts, parse_stmts(body));
    return block;
}

// Each statement the grammar fails on is kept as tokens (keep_unread_stmt); only the engine's
// nesting bound still fails the block.
Result<List<Stmt>> parse_stmts(Parser& p) {
    List<Stmt> stmts;
    while (!p.eof()) {
        if (List<Stmt>* hole = p.take_hole<List<Stmt>>()) {
            for (Stmt& stmt : *hole) stmts.push_back(std::move(stmt));
            continue;
        }
        const Parser start = p;
        Status status = parse_stmt_into(p, stmts.emplace_back());
        if (status.ok()) continue;
        if (is_nesting_error(status.error())) return std::move(status).error();
        p.advance_to(start);
        keep_unread_stmt(p, stmts.back());
    }
    return stmts;
}

// One statement with the full grammar: no fallback.
Result<Stmt> parse_stmt(Parser& p) {
    Stmt stmt;
    PL_CHECK(parse_stmt_into(p, stmt));
    return stmt;
}

}  // namespace pinlift::syntax
