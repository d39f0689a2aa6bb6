// Parsing blocks and statements: `let`, nested items, macro statements and expression statements.
#include "syntax/parse.hpp"
#include "syntax/parse_expr_internal.hpp"

namespace pinlift::syntax {

using tok::Delimiter;

namespace {

// A path, `!` and a delimited group at the start of a statement.
bool peek_stmt_macro(const Parser& p) {
    Parser fork = p;
    if (!parse_path(fork, PathStyle::Expr).ok()) return false;
    const TokenTree* group = fork.peek(1);
    return fork.peek_punct('!') && group && group->is_group() && group->delimiter != Delimiter::None;
}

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

// `let pat: T = init else { .. };`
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
    PL_TRY(local.semi, p.parse_punct(';'));
    return ok_status();
}

PL_NOINLINE Status parse_item_stmt(Parser& p, List<Attribute> attrs, size_t start, Stmt& stmt) {
    PL_TRY(NestedItem item, parse_nested_item(p, std::move(attrs), start));
    stmt.kind = std::move(item);
    return ok_status();
}

// One statement, written straight into its slot: statements are large, and this is on the
// path of every nested block.
Status parse_stmt_into(Parser& p, Stmt& stmt) {
    size_t start = p.position();
    PL_TRY(List<Attribute> attrs, parse_outer_attributes(p));
    if (p.peek_punct(';')) {
        if (!attrs.empty()) return p.error("expected statement after outer attribute");
        stmt.kind = StmtEmpty{p.bump().as_punct()};
        return ok_status();
    }
    if (p.peek_keyword("let")) return parse_local(p, std::move(attrs), stmt);
    if (peek_stmt_macro(p)) return parse_macro_stmt(p, std::move(attrs), stmt);
    if (peek_nested_item(p)) return parse_item_stmt(p, std::move(attrs), start, stmt);
    PL_TRY(Expr e, parse_assoc(p, Ctx{false, true, false}, Prec::Lowest, std::move(attrs)));
    return finish_expr_stmt(p, std::move(e), stmt);
}

}  // namespace

Result<Block> parse_block(Parser& p) {
    DepthGuard guard(p);
    PL_CHECK(guard.status());
    Block block;
    PL_TRY(Parser body, p.parse_group(Delimiter::Brace, block.brace));
    PL_TRY(block.inner_attrs, parse_inner_attributes(body));
    PL_TRY(block.stmts, parse_stmts(body));
    return block;
}

Result<List<Stmt>> parse_stmts(Parser& p) {
    List<Stmt> stmts;
    while (!p.eof()) PL_CHECK(parse_stmt_into(p, stmts.emplace_back()));
    return stmts;
}

Result<Stmt> parse_stmt(Parser& p) {
    Stmt stmt;
    PL_CHECK(parse_stmt_into(p, stmt));
    return stmt;
}

}  // namespace pinlift::syntax
