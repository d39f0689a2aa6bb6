// Item grammar: function signatures, trait definitions, impl blocks and items nested in bodies.
#include <utility>

#include "syntax/parse.hpp"
#include "tokens/arena.hpp"

namespace pinlift::syntax {

namespace {

using tok::Delimiter;

// ---------------------------------------------------------------------------------------------
// Look-ahead helpers (never consume)

// `self`, `mut self`, `&self`, `&mut self`, `&'a self`, `&'a mut self`, `self: T`: the
// receiver forms. `&x: &u8` and `self::X` are ordinary arguments.
bool peek_receiver(const Parser& p) {
    size_t n = 0;
    if (p.peek_punct('&')) {
        n = 1;
        n += p.lifetime_width(n);
    }
    if (p.peek_keyword("mut", n)) ++n;
    return p.peek_keyword("self", n) && !p.peek_op("::", n + 1);
}

// The trees of the qualifiers `const`? `async`? (`unsafe` | `safe`)? (`extern` ABI?)? before a
// `fn`, or none when no `fn` follows them.
Opt<size_t> fn_qualifiers(const Parser& p) {
    size_t n = 0;
    if (p.peek_keyword("const", n)) ++n;
    if (p.peek_keyword("async", n)) ++n;
    if (p.peek_keyword("unsafe", n) || p.peek_keyword("safe", n)) ++n;
    if (p.peek_keyword("extern", n)) {
        ++n;
        if (p.peek_literal(n)) ++n;
    }
    if (!p.peek_keyword("fn", n)) return none;
    return n;
}

bool peek_fn_start(const Parser& p) { return fn_qualifiers(p).has_value(); }

// `const NAME` or `const _`: an associated or free constant (not `const fn`, `const {}`).
bool peek_const_item(const Parser& p) { return p.peek_keyword("const") && (p.peek_ident(1) || p.peek_keyword("_", 1)); }

bool is_path_segment_keyword(const Parser& p, size_t n) {
    return p.peek_keyword("self", n) || p.peek_keyword("super", n) || p.peek_keyword("crate", n) ||
           p.peek_keyword("Self", n);
}

// Token count of a macro path `::? seg (:: seg)*` starting n trees ahead, 0 if none is there.
size_t macro_path_length(const Parser& p, size_t n) {
    size_t i = n;
    if (p.peek_op("::", i)) i += 2;
    if (!p.peek_ident(i) && !is_path_segment_keyword(p, i)) return 0;
    ++i;
    while (p.peek_op("::", i) && (p.peek_ident(i + 2) || is_path_segment_keyword(p, i + 2))) {
        i += 3;
    }
    return i - n;
}

bool peek_macro_delimiter(const Parser& p, size_t n) {
    return p.peek_group(Delimiter::Parenthesis, n) || p.peek_group(Delimiter::Bracket, n) ||
           p.peek_group(Delimiter::Brace, n);
}

// `path! name {...}` (`macro_rules! name` among them): always an item.
bool peek_named_macro(const Parser& p) {
    size_t len = macro_path_length(p, 0);
    return len > 0 && p.peek_punct('!', len) && p.peek_ident(len + 1) && peek_macro_delimiter(p, len + 2);
}

// `default` before a member is a qualifier only when a member keyword follows it; otherwise it
// is a name (`default!()`, `default::m!()`).
Opt<Ident> parse_default_qualifier(Parser& p) {
    static constexpr Str kFollowers[] = {"fn", "const", "type", "async", "unsafe", "extern", "impl"};
    if (!p.peek_keyword("default")) return none;
    for (Str kw : kFollowers) {
        if (p.peek_keyword(kw, 1)) return p.bump().as_ident();
    }
    return none;
}

// Whether `impl <` opens generic parameters or a qualified self type (`impl <T as Tr>::X {}`),
// decided as the compiler does, by the tokens right after `<`.
bool peek_impl_generics(const Parser& p) {
    if (!p.peek_punct('<')) return false;
    if (p.peek_punct('>', 1) || p.peek_punct('#', 1) || p.peek_lifetime(1)) return true;
    if (p.peek_keyword("const", 1) && p.peek_ident(2)) return true;
    if (!p.peek_ident(1)) return false;
    return p.peek_punct('>', 2) || p.peek_punct(',', 2) || p.peek_punct('=', 2) ||
           (p.peek_punct(':', 2) && !p.peek_op("::", 2));
}

// ---------------------------------------------------------------------------------------------
// Shared pieces

// Parses for the extent only: the value is dropped.
template <class T>
Status discard(Result<T> r) {
    if (!r.ok()) return std::move(r).error();
    return ok_status();
}

Result<Ident> parse_ident_or_underscore(Parser& p) {
    if (p.peek_keyword("_")) return p.bump().as_ident();
    return p.parse_ident();
}

MacroError expected_associated_item(const Parser& p) {
    return p.error("expected an associated item: `fn`, `const`, `type` or a macro invocation");
}

// The `!` and group of a macro invocation in member position, and the `;` that a
// parenthesised or bracketed invocation needs there.
Status parse_member_macro(Parser& p) {
    PL_TRY(Path path, parse_path(p, PathStyle::Simple));
    PL_TRY(Macro mac, parse_macro_after_path(p, std::move(path)));
    if (mac.delim.kind != Delimiter::Brace) PL_CHECK(p.parse_punct(';'));
    return ok_status();
}

// `const NAME<..>: Type (= expr)? (where ..)? ;` — the grammar of trait, impl and free consts.
Status parse_const_member(Parser& p) {
    PL_CHECK(p.parse_keyword("const"));
    PL_CHECK(parse_ident_or_underscore(p));
    PL_CHECK(parse_generics(p));
    PL_CHECK(p.parse_punct(':'));
    PL_CHECK(parse_type(p));
    if (p.parse_optional_punct('=')) PL_CHECK(parse_value_expr(p));
    PL_CHECK(parse_where_clause(p));
    PL_CHECK(p.parse_punct(';'));
    return ok_status();
}

// `type Name<..> (: Bounds)? (where ..)? (= Type)? (where ..)? ;` — trait, impl and free aliases.
// The name when it is an alias of `impl ..` without bounds, else empty.
Result<tok::Text> parse_type_member(Parser& p) {
    PL_CHECK(p.parse_keyword("type"));
    PL_TRY(Ident ident, p.parse_ident());
    PL_CHECK(parse_generics(p));
    const bool bounded = p.parse_optional_punct(':').has_value();
    if (bounded) PL_CHECK(parse_bounds(p));
    PL_CHECK(parse_where_clause(p));
    tok::Text impl_trait_alias;
    if (p.parse_optional_punct('=')) {
        PL_TRY(Type ty, parse_type(p));
        if (!bounded && ty.kind.is<TypeImplTrait>()) impl_trait_alias = ident.text;
        PL_CHECK(parse_where_clause(p));
    }
    PL_CHECK(p.parse_punct(';'));
    return impl_trait_alias;
}

// A constant, type or macro invocation, read for its extent (a trait's and an impl's alike), or
// the error of a member that is none of the kinds. The name of an `impl ..` alias, else empty.
Result<tok::Text> parse_token_member(Parser& p) {
    if (peek_const_item(p)) {
        PL_CHECK(parse_const_member(p));
        return tok::Text();
    }
    if (p.peek_keyword("type")) return parse_type_member(p);
    if (peek_macro_call(p)) {
        PL_CHECK(parse_member_macro(p));
        return tok::Text();
    }
    return expected_associated_item(p);
}

// ---------------------------------------------------------------------------------------------
// Signature inputs

Result<Receiver> parse_receiver(Parser& p, List<Attribute> attrs) {
    Receiver r;
    r.attrs = std::move(attrs);
    if ((r.and_ = p.parse_optional_punct('&'))) {
        if (p.peek_lifetime()) {
            PL_TRY(r.lifetime, p.parse_lifetime());
        }
    }
    r.mut_kw = p.parse_optional_keyword("mut");
    PL_TRY(r.self_kw, p.parse_keyword("self"));
    // Only the by-value forms take an explicit type (`self: Self`, `mut self: Self`).
    if (!r.and_ && p.peek_punct(':') && !p.peek_op("::")) {
        r.colon = p.bump().as_punct();
        PL_TRY(Type ty, parse_type(p));
        r.ty = Type(std::move(ty));
    }
    return r;
}

// One entry of the argument list after its attributes: the receiver, a typed argument, or a C
// variadic (`...` or `args: ...`), which must come last.
Status parse_fn_input(Parser& p, List<Attribute> attrs, Signature& sig) {
    if (sig.variadic) return p.error("`...` must be the last parameter");
    if (peek_receiver(p)) {
        if (!sig.inputs.empty()) return p.error("`self` must be the first parameter");
        PL_TRY(Receiver r, parse_receiver(p, std::move(attrs)));
        sig.inputs.pairs.push_back({FnArg{std::move(r)}, none});
        return ok_status();
    }
    if (p.peek_op("...")) {
        PL_TRY(Op dots, p.parse_op("..."));
        sig.variadic = Variadic{std::move(attrs), none, std::move(dots), none};
        return ok_status();
    }
    PL_TRY(Pat pat, parse_pat_no_top_alt(p));
    PL_TRY(Punct colon, p.parse_punct(':'));
    if (p.peek_op("...")) {
        PL_TRY(Op dots, p.parse_op("..."));
        sig.variadic = Variadic{std::move(attrs), std::make_pair(Pat(std::move(pat)), colon), std::move(dots), none};
        return ok_status();
    }
    PL_TRY(Type ty, parse_type(p));
    sig.inputs.pairs.push_back(
        {FnArg{PatType{std::move(attrs), Pat(std::move(pat)), colon, Type(std::move(ty))}}, none});
    return ok_status();
}

// The contents of the argument parentheses. Each comma goes to the entry before it.
Status parse_fn_inputs(Parser& p, Signature& sig) {
    while (!p.eof()) {
        PL_TRY(List<Attribute> attrs, parse_outer_attributes(p));
        PL_CHECK(parse_fn_input(p, std::move(attrs), sig));
        if (p.eof()) break;
        PL_TRY(Punct comma, p.parse_punct(','));
        if (sig.variadic) {
            sig.variadic->comma = comma;
        } else {
            sig.inputs.pairs.back().sep = comma;
        }
    }
    return ok_status();
}

Status parse_signature_into(Parser& p, Signature& sig) {
    sig.const_kw = p.parse_optional_keyword("const");
    sig.async_kw = p.parse_optional_keyword("async");
    sig.unsafe_kw = p.parse_optional_keyword("unsafe");
    // The extern-block item parser takes `safe` off before it gets here.
    if (!sig.unsafe_kw && p.peek_keyword("safe") && !p.peek_punct('!', 1)) {
        return p.error("`safe` is only allowed on items of an `extern` block");
    }
    if (Opt<Ident> extern_kw = p.parse_optional_keyword("extern")) {
        Abi abi{*extern_kw, none};
        if (p.peek_literal()) abi.name = p.bump().as_literal();
        sig.abi = std::move(abi);
    }
    PL_TRY(sig.fn_kw, p.parse_keyword("fn"));
    PL_TRY(sig.ident, p.parse_ident());
    PL_TRY(sig.generics, parse_generics(p));
    PL_TRY(Parser inputs, p.parse_group(Delimiter::Parenthesis, sig.paren));
    PL_CHECK(parse_fn_inputs(inputs, sig));
    PL_TRY(sig.output, parse_return_type(p));
    PL_TRY(sig.generics.where_clause, parse_where_clause(p));
    return ok_status();
}

// `;` or the body block after a signature. Nodes on the path of nested bodies are parsed
// straight into their slot, which keeps the stack frames of deep nesting small.
Status parse_fn_into(Parser& p, TraitItemFn& f) {
    PL_CHECK(parse_signature_into(p, f.sig));
    if ((f.semi = p.parse_optional_punct(';'))) return ok_status();
    if (!peek_block(p)) return p.expected("`;` or a function body");
    PL_TRY(f.default_, parse_block(p));
    return ok_status();
}

// ---------------------------------------------------------------------------------------------
// Members that do not read: code being typed

// A token that may begin a member: an attribute, a visibility, `default`, a function, constant,
// type or macro invocation, or the invisible group of a forwarded `$i:item` or `$v:vis`.
bool peek_member_start(const Parser& p) {
    if (p.peek_punct('#') || p.peek_keyword("pub") || p.peek_keyword("default") || p.peek_invisible()) return true;
    return peek_fn_start(p) || peek_const_item(p) || p.peek_keyword("type") || peek_macro_call(p);
}

// Whether a qualifier ends just before `p`: what follows it belongs to the member it qualifies.
bool follows_qualifier(const Parser& p) {
    static constexpr Str kQualifiers[] = {"pub", "default", "const", "async", "unsafe", "safe", "extern"};
    const TokenStream& ts = p.stream();
    const size_t i = p.position() - 1;
    for (Str kw : kQualifiers) {
        if (ts[i].is_ident(kw)) return true;
    }
    return ts[i].is_literal() && i > 0 && ts[i - 1].is_ident("extern");  // `extern "C"`
}

// Whether a whole member reads from `p`; the member itself is dropped.
using MemberReads = bool (*)(Parser& p);

template <class Member, Status (*parse)(Parser&, Member&)>
bool member_reads(Parser& p) {
    Member scratch;
    return parse(p, scratch).ok();
}

// Moves `body` from the first tree of a member that does not read to the next member that
// does, or to the end. Each candidate is tried in an arena of its own: only the answer is kept.
void skip_unread_member(Parser& body, MemberReads reads) {
    body.bump();
    for (; !body.eof(); body.bump()) {
        if (!peek_member_start(body) || follows_qualifier(body)) continue;
        mem::Arena trial;
        mem::ScratchScope scope(trial);
        Parser fork = body;
        if (reads(fork)) return;
    }
}

// One member into `item`, or, when it does not read (a signature half typed, a lone `pub`), its
// trees up to the next member that reads, kept as they are and marked unread: the compiler then
// reports its own error on them, and the members around them are rewritten as usual. Trees are
// whole groups, so the run never splits one.
template <class Member>
void parse_member_or_tokens(Parser& body, Member& item, Status (*parse)(Parser&, Member&), MemberReads reads) {
    Parser member = body;
    if (parse(member, item).ok()) {
        body.advance_to(member);
        return;
    }
    const size_t start = body.position();
    skip_unread_member(body, reads);
    item = Member{body.tokens_since(start)};
    item.unread = true;
}

// ---------------------------------------------------------------------------------------------
// Trait members

// An invisible group that is not a visibility holds a whole member: an `$i:item`.
bool peek_member_group(const Parser& p) { return p.peek_invisible() && !peek_visibility_group(p); }

// The member inside its group, parsed by `parse_member` and printed back inside it.
template <class Member>
Status parse_member_group(Parser& p, Member& item, Status (*parse_member)(Parser&, Member&)) {
    DepthGuard guard(p);
    PL_CHECK(guard.status());
    Delim group;
    PL_TRY(Parser inner, p.parse_group(Delimiter::None, group));
    item.groups.push_back(group);  // before the levels inside it
    PL_CHECK(parse_member(inner, item));
    return inner.expect_end();
}

Status parse_trait_item_into(Parser& p, TraitItem& item) {
    if (peek_member_group(p)) return parse_member_group(p, item, parse_trait_item_into);
    const Parser start = p;
    PL_TRY(List<Attribute> attrs, parse_outer_attributes(p));
    PL_TRY(Visibility vis, parse_visibility(p));
    Opt<Ident> default_kw = parse_default_qualifier(p);
    if (peek_fn_start(p)) {
        TraitItemFn& f = item.kind.emplace<TraitItemFn>();
        f.attrs = std::move(attrs);
        f.vis = std::move(vis);
        f.default_kw = default_kw;
        return parse_fn_into(p, f);
    }
    PL_CHECK(parse_token_member(p));
    item.kind = p.tokens_since(start.position());
    return ok_status();
}

// `unsafe? auto? trait Name<..> (: Bounds)? (where ..)?`
Status parse_trait_head(Parser& p, ItemTrait& t) {
    PL_TRY(t.attrs, parse_outer_attributes(p));
    PL_TRY(t.vis, parse_visibility(p));
    t.unsafe_kw = p.parse_optional_keyword("unsafe");
    if (p.peek_keyword("auto") && p.peek_keyword("trait", 1)) t.auto_kw = p.bump().as_ident();
    PL_TRY(t.trait_kw, p.parse_keyword("trait"));
    PL_TRY(t.ident, p.parse_ident());
    PL_TRY(t.generics, parse_generics(p));
    if ((t.colon = p.parse_optional_punct(':'))) {
        PL_TRY(t.supertraits, parse_bounds(p));
    }
    PL_TRY(t.generics.where_clause, parse_where_clause(p));
    return ok_status();
}

Status parse_trait_body(Parser& p, ItemTrait& t) {
    PL_TRY(Parser body, p.parse_group(Delimiter::Brace, t.brace));
    PL_TRY(t.inner_attrs, parse_inner_attributes(body));
    while (!body.eof()) {
        parse_member_or_tokens(body, t.items.emplace_back(), parse_trait_item_into,
                               member_reads<TraitItem, parse_trait_item_into>);
    }
    return ok_status();
}

// ---------------------------------------------------------------------------------------------
// Impl members

struct ImplMemberHead {
    Parser start;
    List<Attribute> attrs;
    Visibility vis;
    Opt<Ident> default_kw;
};

Status parse_impl_fn(Parser& p, ImplMemberHead head, ImplItem& item) {
    ImplItemFn& f = item.kind.emplace<ImplItemFn>();
    f.attrs = std::move(head.attrs);
    f.vis = std::move(head.vis);
    f.default_kw = head.default_kw;
    PL_CHECK(parse_signature_into(p, f.sig));
    if (p.parse_optional_punct(';')) {  // `fn f();`
        item.kind = p.tokens_since(head.start.position());
        return ok_status();
    }
    if (!peek_block(p)) return p.expected("`;` or a function body");
    PL_TRY(f.block, parse_block(p));
    return ok_status();
}

Status parse_impl_item_into(Parser& p, ImplItem& item) {
    if (peek_member_group(p)) return parse_member_group(p, item, parse_impl_item_into);
    ImplMemberHead head{p, {}, {}, {}};
    PL_TRY(head.attrs, parse_outer_attributes(p));
    PL_TRY(head.vis, parse_visibility(p));
    head.default_kw = parse_default_qualifier(p);
    if (peek_fn_start(p)) return parse_impl_fn(p, std::move(head), item);
    PL_TRY(item.impl_trait_alias, parse_token_member(p));
    item.kind = p.tokens_since(head.start.position());
    return ok_status();
}

// The trait of `impl Trait for`, read first as a type: a plain path, or a `$p:path` or `$t:ty`
// in its invisible group, which the path then keeps.
Opt<Path> take_trait_path(Type& ty) {
    Opt<Delim> group;
    Type* inner = &ty;
    if (TypeGroup* grouped = ty.kind.get_if<TypeGroup>()) {
        group = grouped->delim;
        inner = &grouped->elem;
    }
    TypePath* path = inner->kind.get_if<TypePath>();
    if (!path || path->qself || (group && path->path.group)) return none;
    Path trait_path = std::move(path->path);
    if (group) trait_path.group = group;
    return trait_path;
}

// `default? unsafe? impl<..> !? Trait for Type (where ..)?` or `... impl<..> Type (where ..)?`
Status parse_impl_head(Parser& p, ItemImpl& impl) {
    PL_TRY(impl.attrs, parse_outer_attributes(p));
    impl.default_kw = parse_default_qualifier(p);
    impl.unsafe_kw = p.parse_optional_keyword("unsafe");
    PL_TRY(impl.impl_kw, p.parse_keyword("impl"));
    if (peek_impl_generics(p)) {
        PL_TRY(impl.generics, parse_generics(p));
    }
    // `impl ! {}` implements for the never type; `!` is a negative impl only before a trait.
    Opt<Punct> bang;
    if (p.peek_punct('!') && !p.peek_group(Delimiter::Brace, 1) && !p.peek_keyword("where", 1)) {
        bang = p.parse_optional_punct('!');
    }
    Span first_span = p.peek_span();
    PL_TRY(impl.self_ty, parse_type(p));
    if (Opt<Ident> for_kw = p.parse_optional_keyword("for")) {
        Opt<Path> trait_path = take_trait_path(impl.self_ty);
        if (!trait_path) return MacroError("expected a trait path before `for`", first_span);
        impl.trait_ = ImplTrait{bang, std::move(*trait_path), *for_kw};
        PL_TRY(impl.self_ty, parse_type(p));
    } else if (bang) {
        return p.expected("`for` after a negative trait");
    }
    PL_TRY(impl.generics.where_clause, parse_where_clause(p));
    return ok_status();
}

Status parse_impl_body(Parser& p, ItemImpl& impl) {
    PL_TRY(Parser body, p.parse_group(Delimiter::Brace, impl.brace));
    PL_TRY(impl.inner_attrs, parse_inner_attributes(body));
    while (!body.eof()) {
        parse_member_or_tokens(body, impl.items.emplace_back(), parse_impl_item_into,
                               member_reads<ImplItem, parse_impl_item_into>);
    }
    return ok_status();
}

// ---------------------------------------------------------------------------------------------
// Nested items: only the extent is found; the tokens are kept as they are. Groups are single
// trees, so an item ends at the first `;` or brace group that no angle brackets hold.

// Items that end at their `;`, whatever braces come before it: `use a::{b, c};`, the value of a
// constant or static (`= { .. };`), a type alias, `extern crate`.
bool ends_at_semicolon(const Parser& p) {
    if (peek_const_item(p) || p.peek_keyword("static") || p.peek_keyword("use") || p.peek_keyword("type")) return true;
    return p.peek_keyword("extern") && p.peek_keyword("crate", 1);
}

Status skip_through_semicolon(Parser& p) {
    while (!p.eof() && !p.peek_punct(';')) p.bump();
    return discard(p.parse_punct(';'));
}

// Past the item's body: its first brace group outside angle brackets (a const argument
// `S<{ N }>` stands within them; the `>` of `->` closes none), or a `;` before one.
Status skip_through_body(Parser& p) {
    int angles = 0;
    bool after_dash = false;
    while (!p.eof()) {
        if (p.peek_punct(';') || (angles <= 0 && p.peek_group(Delimiter::Brace))) {
            p.bump();
            return ok_status();
        }
        if (p.peek_punct('<')) ++angles;
        if (p.peek_punct('>') && !after_dash) --angles;
        const TokenTree& t = p.bump();
        after_dash = t.is_punct('-') && t.spacing == tok::Spacing::Joint;
    }
    return p.expected("`;` or a body");
}

// `path! name? group ;?` in item position.
Status parse_item_macro(Parser& p) {
    PL_CHECK(parse_path(p, PathStyle::Simple));
    PL_CHECK(p.parse_punct('!'));
    if (p.peek_ident()) p.bump();
    if (!peek_macro_delimiter(p, 0)) return p.expected("`(`, `[` or `{`");
    if (!p.bump().is_group(Delimiter::Brace)) PL_CHECK(p.parse_punct(';'));
    return ok_status();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Entry points

Result<Macro> parse_macro_after_path(Parser& p, Path path) {
    PL_TRY(Punct bang, p.parse_punct('!'));
    if (!peek_macro_delimiter(p, 0)) return p.expected("`(`, `[` or `{`");
    const TokenTree& group = p.bump();
    return Macro{std::move(path), bang, Delim{group.delimiter, group.span, group.open_span}, group.stream};
}

bool peek_member_head(const Parser& p) {
    if (p.peek_keyword("pub") || peek_const_item(p)) return true;
    if (p.peek_keyword("type")) return p.peek_ident(1);
    const Opt<size_t> qualifiers = fn_qualifiers(p);
    return qualifiers && p.peek_ident(*qualifiers + 1);
}

bool peek_macro_call(const Parser& p) {
    size_t len = macro_path_length(p, 0);
    return len > 0 && p.peek_punct('!', len) && peek_macro_delimiter(p, len + 1);
}

bool peek_macro_definition(const Parser& p) {
    if (!p.peek_keyword("macro") || !p.peek_ident(1)) return false;
    return p.peek_group(Delimiter::Brace, 2) ||
           (p.peek_group(Delimiter::Parenthesis, 2) && p.peek_group(Delimiter::Brace, 3));
}

Status parse_macro_definition(Parser& p) {
    PL_CHECK(p.parse_keyword("macro"));
    PL_CHECK(p.parse_ident());
    if (p.peek_group(Delimiter::Parenthesis)) p.bump();
    Delim body;
    return discard(p.parse_group(Delimiter::Brace, body));
}

Result<Signature> parse_signature(Parser& p) {
    Signature sig;
    PL_CHECK(parse_signature_into(p, sig));
    return sig;
}

Result<ItemTrait> parse_item_trait(Parser& p) {
    DepthGuard guard(p);
    PL_CHECK(guard.status());
    ItemTrait t;
    PL_CHECK(parse_trait_head(p, t));
    PL_CHECK(parse_trait_body(p, t));
    return t;
}

Result<ItemImpl> parse_item_impl(Parser& p) {
    DepthGuard guard(p);
    PL_CHECK(guard.status());
    ItemImpl impl{{}, {}, {}, {}, {}, {}, Type{}, {}, {}, {}};
    PL_CHECK(parse_impl_head(p, impl));
    PL_CHECK(parse_impl_body(p, impl));
    return impl;
}

bool peek_nested_item(const Parser& p) {
    // Only items take a visibility, so `pub` settles it; the item parser reports what follows.
    if (p.peek_keyword("pub") || peek_visibility_group(p)) return true;
    if (peek_macro_definition(p)) return true;
    if (peek_named_macro(p) || peek_fn_start(p) || peek_const_item(p)) return true;
    static constexpr Str kItemKeywords[] = {"struct", "enum", "trait", "impl", "mod", "use", "type", "extern"};
    for (Str kw : kItemKeywords) {
        if (p.peek_keyword(kw)) return true;
    }
    if (p.peek_keyword("static")) return p.peek_ident(1) || p.peek_keyword("mut", 1);
    if (p.peek_keyword("union")) return p.peek_ident(1);
    if (p.peek_keyword("auto")) return p.peek_keyword("trait", 1);
    if (p.peek_keyword("unsafe")) {
        // `unsafe fn` is a function start above; `unsafe {` is a block.
        static constexpr Str kAfterUnsafe[] = {"impl", "trait", "auto", "extern", "mod"};
        for (Str kw : kAfterUnsafe) {
            if (p.peek_keyword(kw, 1)) return true;
        }
    }
    return false;
}

Status parse_nested_item(Parser& p) {
    if (peek_macro_call(p) || peek_named_macro(p)) return parse_item_macro(p);
    if (!peek_nested_item(p)) return p.error("expected an item");
    Parser after_vis = p;
    PL_CHECK(parse_visibility(after_vis));
    p.advance_to(after_vis);
    return ends_at_semicolon(p) ? skip_through_semicolon(p) : skip_through_body(p);
}

bool peek_macro_definition_stmt(const Parser& p) {
    Parser after_vis = p;
    (void)parse_visibility(after_vis);
    return peek_macro_definition(after_vis);
}

Status parse_macro_definition_stmt(Parser& p) {
    PL_CHECK(parse_visibility(p));
    return parse_macro_definition(p);
}

}  // namespace pinlift::syntax
