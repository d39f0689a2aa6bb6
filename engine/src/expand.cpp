// The expansion: the driver, lint attributes, signature and body rewriting of every `async fn`,
// and the printing of the rewritten item.
#include "expand.hpp"

#include <utility>

#include "bound.hpp"
#include "deferred.hpp"
#include "lifetime.hpp"
#include "receiver.hpp"
#include "syntax/build.hpp"
#include "syntax/parse.hpp"
#include "syntax/print.hpp"
#include "tokens/quote.hpp"
#include "tokens/str.hpp"
#include "verbatim.hpp"

namespace pinlift {

using namespace syntax;
using tok::fixed_template;
using tok::Template;

namespace {

constexpr Span kCallSite = Span::call_site();

// The identifier `name`, a string literal: static storage, so its text is not copied.
Ident literal_ident(Str name, Span span) { return Ident{tok::Text::adopt(name.data(), name.size()), false, span}; }

// A node the rewriting built. One that does not parse is a bug (what a template holds parsed
// once already): the expansion stops with the parser's message rather than emit broken output.
template <class T>
T built(Result<T> node) {
    if (!node.ok()) throw ExpansionError{std::move(node).error()};
    return std::move(node).value();
}

// What `work` returns, copied out of a scratch arena current while it ran: the tokens and
// parser state it used on the way are released. For what is made per parameter, so a signature
// of thousands of them holds only the nodes it keeps, and for spans read off printed tokens.
template <class Work>
auto kept_from_scratch(Work work) {
    using T = decltype(work());
    mem::Arena scratch;
    const T made = [&] {
        mem::ScratchScope scope(scratch);
        return work();
    }();
    return T(made);  // a copy into the arena current again: `made` goes with `scratch`
}

// A template at `span` read as the node it spells, `tokens` in its placeholders and `nodes` in
// its holes.
template <class T>
T build(const Template& t, Span span, Result<T> (*parse)(Parser&), std::initializer_list<tok::Interp> tokens = {},
        std::initializer_list<NodeHole> nodes = {}) {
    return built(parse_template(t, span, tokens, nodes, parse));
}

// The span of a node's first token, or the call site for a node that prints nothing.
template <class Node>
Span first_span(const Node& node) {
    return kept_from_scratch([&] {
        TokenStream tokens = to_tokens(node);
        return tokens.empty() ? kCallSite : tokens.front().span;
    });
}

// Where a diagnostic about the tokens standing for a node should point: its first token, or
// its last one (a group's closing delimiter), at call-site resolution. The tokens stay the
// macro's own, so lints and fixes still treat them as generated, while errors, notes and
// suggestions land on what the user wrote. The call site for a node that prints nothing.
struct Located {
    Span first;
    Span last;
};

template <class Node>
Located located(const Node& node) {
    return kept_from_scratch([&]() -> Located {
        TokenStream tokens = to_tokens(node);
        if (tokens.empty()) return {kCallSite, kCallSite};
        const TokenTree& last = tokens.back();
        const bool delimited = last.is_group() && last.delimiter != tok::Delimiter::None;
        return {tokens.front().span.call_site_at(), (delimited ? last.span.closing() : last.span).call_site_at()};
    });
}

// A fixed fragment at the call site, read anew for each use: nodes are moved, never copied.
template <class T>
T read_fixed(const Template& t, Result<T> (*parse)(Parser&)) {
    return build(t, kCallSite, parse);
}

// A node read again from its printed tokens, spans and all: the one way a node is copied.
template <class T>
T reread(const T& node, Result<T> (*parse)(Parser&)) {
    return built(parse_quote(to_tokens(node), parse));
}

// For a compiler that does not warn of an unused boxed future by itself, the trait method warns
// in its place, in the words the compiler would use. Where the compiler does warn, a method's
// `#[must_use]` would add a second warning, and its help (`let _ = ...`) drops the future.
Attribute must_use() {
    static const Template t = fixed_template("#[must_use = #reason]");
    const TokenTree reason(
        tok::Literal{tok::string_literal("futures do nothing unless you `.await` or poll them"), kCallSite});
    return build(t, kCallSite, parse_attribute, {{"reason", reason}});
}

bool is_async_fn(const Signature& sig) { return sig.async_kw.has_value(); }

bool is_reference(const Type& ty) { return ty.kind.is<TypeReference>(); }

bool is_single_name(const Path& path, Str name) {
    return !path.leading_colon && path.segments.size() == 1 && path.segments[0].ident.text == name;
}

bool add_bindings(Pat& pat, List<PatIdent*>& out);

bool add_bindings(Punctuated<Pat>& pats, List<PatIdent*>& out) {
    for (auto& pair : pats.pairs) {
        if (!add_bindings(pair.value, out)) return false;
    }
    return true;
}

// Appends the bindings of `pat` in the order it binds them; false when a part of the value is
// left unbound (`_`, `..`, a constant) or bound by reference.
bool add_bindings(Pat& pat, List<PatIdent*>& out) {
    if (PatIdent* ident = pat.kind.get_if<PatIdent>()) {
        out.push_back(ident);
        return !ident->ref_kw && !ident->subpat;
    }
    if (PatTuple* tuple = pat.kind.get_if<PatTuple>()) return add_bindings(tuple->elems, out);
    if (PatTupleStruct* tuple = pat.kind.get_if<PatTupleStruct>()) return add_bindings(tuple->elems, out);
    if (PatSlice* slice = pat.kind.get_if<PatSlice>()) return add_bindings(slice->elems, out);
    if (PatStruct* record = pat.kind.get_if<PatStruct>()) {
        for (auto& pair : record->fields.pairs) {
            if (!add_bindings(pair.value.pat, out)) return false;
        }
        return !record->rest;
    }
    if (PatParen* paren = pat.kind.get_if<PatParen>()) return add_bindings(paren->pat, out);
    if (PatReference* reference = pat.kind.get_if<PatReference>()) return add_bindings(reference->pat, out);
    if (PatGroup* group = pat.kind.get_if<PatGroup>()) return add_bindings(group->pat, out);
    return false;
}

// Every binding of a pattern that binds each part of its value by value, in binding order; none
// for a pattern that leaves a part unbound, which must live until the body ends and so is moved
// in whole.
Opt<List<PatIdent*>> every_binding(Pat& pat) {
    List<PatIdent*> out;
    if (!add_bindings(pat, out)) return none;
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lint suppression

namespace {

// What the expansion's own code may trip, in a method with a body and in a declaration.
constexpr Str kBodyLints[] = {
    "elided_named_lifetimes",
    "clippy::async_yields_async",
    "clippy::diverging_sub_expression",
    "clippy::let_unit_value",
    "clippy::needless_arbitrary_self_type",
    "clippy::no_effect_underscore_binding",
    "clippy::shadow_same",
    "clippy::type_complexity",
    "clippy::type_repetition_in_bounds",
    "clippy::used_underscore_binding",
};
constexpr Str kDeclarationLints[] = {
    "elided_named_lifetimes",
    "clippy::type_complexity",
    "clippy::type_repetition_in_bounds",
};

// A list of lint names: one of the tables above.
struct Lints {
    template <size_t N>
    Lints(const Str (&lints)[N]) : first(lints), last(lints + N) {}
    const Str* begin() const { return first; }
    const Str* end() const { return last; }
    const Str* first;
    const Str* last;
};

// `#[allow(LINTS)]` of `lints` but those `left_out`; empty when none is left.
tok::Text allow_text(Lints lints, const List<tok::Text>& left_out = {}) {
    tok::Text text;
    for (Str lint : lints) {
        if (contains(left_out, lint)) continue;
        text = tok::Text::concat({text, text.empty() ? "#[allow(" : ", ", lint});
    }
    return text.empty() ? text : tok::Text::concat({text, ")]"});
}

// What follows the path of the attribute `text` reads as, read once into an arena that outlives
// every expansion.
TokenStream fixed_attribute_rest(Str text) {
    return mem::make_permanent([&] { return read_fixed(Template(text), parse_attribute).rest; });
}

// `#[allow(LINTS)]` at the call site, `rest` its `(LINTS)`: a method's fixed lint attributes are
// built around tokens read once, not read again for each method.
Attribute allow_attribute(const TokenStream& rest) {
    Attribute attr;
    attr.pound = make_punct('#');
    attr.bracket = Delim{tok::Delimiter::Bracket, kCallSite, kCallSite};
    attr.path.segments.pairs.push_back({PathSegment{literal_ident("allow", kCallSite), PathArgs{}}, none});
    attr.rest = rest;
    return attr;
}

}  // namespace

Attribute lint_suppress_with_body() {
    static const TokenStream rest = fixed_attribute_rest(allow_text(kBodyLints));
    return allow_attribute(rest);
}

Attribute lint_suppress_without_body() {
    static const TokenStream rest = fixed_attribute_rest(allow_text(kDeclarationLints));
    return allow_attribute(rest);
}

namespace {

// For a receiver the future owns and may assign to: the compiler takes an assignment to a
// captured variable that nothing reads afterwards for a dead one, where it says nothing of a
// native `async fn`'s.
Attribute lint_suppress_owned_receiver() {
    static const TokenStream rest = fixed_attribute_rest("#[allow(unused_assignments)]");
    return allow_attribute(rest);
}

// The lint paths of an `expect(..)` list, each spelled `name` or `tool::name`; `reason = ".."`
// names none.
void lint_names(const TokenStream& list, List<tok::Text>& out) {
    tok::Text name;
    bool is_path = true;
    auto end_entry = [&] {
        if (is_path && !name.empty()) out.push_back(name);
        name = tok::Text();
        is_path = true;
    };
    for (const TokenTree& tree : list) {
        if (tree.is_punct(',')) {
            end_entry();
        } else if (tree.is_ident() || tree.is_punct(':')) {
            name = tok::Text::concat({name, tree.text});
        } else {
            is_path = false;
        }
    }
    end_entry();
}

// Calls `on(word, args)` for each lint expectation `attr` writes: `#[expect(ARGS)]`, or an
// `expect(ARGS)` after the condition of a `#[cfg_attr(..)]`. `word` is that `expect`; `args` is
// null for an `#[expect]` written without them.
template <class Attr, class On>
void each_expectation(Attr& attr, On on) {
    auto* args = attr.rest.empty() || !attr.rest[0].is_group() ? nullptr : &attr.rest[0].stream;
    if (is_single_name(attr.path, "expect")) return on(attr.path.segments[0].ident.text, args);
    if (!args || !is_single_name(attr.path, "cfg_attr")) return;
    bool after_condition = false;
    for (size_t i = 0; i + 1 < args->size(); ++i) {
        auto& word = (*args)[i];
        if (word.is_punct(',')) after_condition = true;
        if (after_condition && word.is_ident("expect") && (*args)[i + 1].is_group())
            on(word.text, &(*args)[i + 1].stream);
    }
}

// The lints `attr` expects.
void add_expected_lints(const Attribute& attr, List<tok::Text>& out) {
    each_expectation(attr, [&out](const tok::Text&, const TokenStream* args) {
        if (args) lint_names(*args, out);
    });
}

List<tok::Text> expected_lints(const List<Attribute>& attrs) {
    List<tok::Text> out;
    for (const Attribute& attr : attrs) add_expected_lints(attr, out);
    return out;
}

bool owns_mut_receiver(const Signature& sig) {
    const Receiver* receiver = sig.inputs.empty() ? nullptr : sig.inputs[0].kind.get_if<Receiver>();
    return receiver && !receiver->and_ && receiver->mut_kw;
}

// The `allow`s a rewritten method carries after its own attributes: what its expansion may
// trip, less what the method or its item expects. Such an expectation is met by the lint firing
// in the code as written, which an `allow` nearer to that code would silence. `body_lints`: the
// list for a method with a body, which a body-less impl function gets too.
void allow_expansion_lints(Context context, bool body_lints, List<Attribute>& attrs, const Signature& sig) {
    List<tok::Text> expected = expected_lints(attrs);
    for (const tok::Text& lint : *context.expected_lints) expected.push_back(lint);
    if (expected.empty()) {
        attrs.push_back(body_lints ? lint_suppress_with_body() : lint_suppress_without_body());
    } else if (tok::Text text = allow_text(body_lints ? Lints(kBodyLints) : Lints(kDeclarationLints), expected);
               !text.empty()) {
        attrs.push_back(build(Template(text), kCallSite, parse_attribute));
    }
    if (context.has_body && owns_mut_receiver(sig) && !contains(expected, "unused_assignments")) {
        attrs.push_back(lint_suppress_owned_receiver());
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Context

List<const LifetimeParam*> Context::lifetimes(const List<Lifetime>& used) const {
    List<const LifetimeParam*> out;
    for (const auto& pair : generics->params.pairs) {
        const LifetimeParam* param = pair.value.kind.get_if<LifetimeParam>();
        if (!param) continue;
        for (const Lifetime& lifetime : used) {
            if (lifetime.ident.text == param->lifetime.ident.text) {
                out.push_back(param);
                break;
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Signature rewriting

WhereClause& where_clause_or_default(Opt<WhereClause>& slot) {
    if (!slot) slot = make_where_clause(kCallSite);
    return *slot;
}

namespace {

void append_predicate(Signature& sig, WherePredicate predicate) {
    where_clause_or_default(sig.generics.where_clause).predicates.push(std::move(predicate), make_punct(','));
}

// The future's lifetime, `'pinlift` unless a lifetime in scope has that name (see
// future_lifetime_name).
struct FutureLifetime {
    tok::Text name;
    Lifetime at(Span span) const { return make_lifetime(name, span); }
};

// `'pinlift +` in front of `bounds`, both at `anchor`, the bounds as they were written.
template <class Bound>
Punctuated<Bound> after_pinlift(Bound pinlift, Punctuated<Bound> bounds, Span anchor) {
    Punctuated<Bound> out;
    out.pairs.reserve(bounds.size() + 1);
    out.pairs.push_back({std::move(pinlift), make_punct('+', anchor)});
    for (auto& pair : bounds.pairs) out.pairs.push_back(std::move(pair));
    return out;
}

// `NAME: 'pinlift + BOUNDS`, the colon, `'pinlift` and its `+` at `anchor`.
WherePredicate type_outlives(const FutureLifetime& future, const Ident& name, Bounds bounds, Span anchor) {
    Path path;
    path.segments.pairs.push_back({PathSegment{name, {}}, none});
    PredicateType predicate;
    predicate.bounded_ty = Type{TypePath{none, std::move(path)}};
    predicate.colon = make_punct(':', anchor);
    predicate.bounds = after_pinlift(TypeParamBound{future.at(anchor)}, std::move(bounds), anchor);
    return WherePredicate{std::move(predicate)};
}

// `LIFETIME: 'pinlift + BOUNDS`, the colon, `'pinlift` and its `+` at `anchor`.
WherePredicate lifetime_outlives(const FutureLifetime& future, const Lifetime& lifetime, Punctuated<Lifetime> bounds,
                                 Span anchor) {
    PredicateLifetime predicate;
    predicate.lifetime = lifetime;
    predicate.colon = make_punct(':', anchor);
    predicate.bounds = after_pinlift(future.at(anchor), std::move(bounds), anchor);
    return WherePredicate{std::move(predicate)};
}

// `LIFETIME: 'pinlift`, the colon and `'pinlift` at `anchor`.
WherePredicate lifetime_outlives(const FutureLifetime& future, const Lifetime& lifetime, Span anchor) {
    return make_lifetime_predicate(lifetime, future.at(anchor), anchor);
}

// The method's own parameters: one without attributes is left bare and bounded in the
// where-clause; one with attributes (a `#[cfg]`) keeps its bounds and gains `'pinlift` among
// them.
void bound_type_param(const FutureLifetime& future, Signature& sig, TypeParam& param) {
    Span anchor = param.colon ? param.colon->span : param.ident.span;
    param.colon.reset();
    if (!param.attrs.empty()) {
        param.bounds.push(TypeParamBound{future.at(kCallSite)}, make_punct('+'));
        param.colon = make_punct(':');
        return;
    }
    append_predicate(sig, type_outlives(future, param.ident, std::exchange(param.bounds, {}), anchor));
}

void bound_lifetime_param(const FutureLifetime& future, Signature& sig, LifetimeParam& param) {
    Span anchor = param.colon ? param.colon->span : param.lifetime.apostrophe.span;
    param.colon.reset();
    if (!param.attrs.empty()) {
        param.bounds.push(future.at(kCallSite), make_punct('+'));
        param.colon = make_punct(':');
        return;
    }
    append_predicate(sig, lifetime_outlives(future, param.lifetime, std::exchange(param.bounds, {}), anchor));
}

void bound_own_params(const FutureLifetime& future, Signature& sig) {
    for (auto& pair : sig.generics.params.pairs) {
        if (TypeParam* type = pair.value.kind.get_if<TypeParam>()) bound_type_param(future, sig, *type);
        if (LifetimeParam* lifetime = pair.value.kind.get_if<LifetimeParam>()) {
            bound_lifetime_param(future, sig, *lifetime);
        }
    }
}

// The inputs' elided lifetimes, named in place with names no lifetime in scope has.
CollectLifetimes collect_lifetimes(Context context, Signature& sig) {
    CollectLifetimes collector(lifetimes_in_scope(*context.generics, sig));
    for (auto& pair : sig.inputs.pairs) {
        if (Receiver* receiver = pair.value.kind.get_if<Receiver>()) collector.visit_receiver(*receiver);
        if (PatType* typed = pair.value.kind.get_if<PatType>()) collector.visit_type(typed->ty);
    }
    return collector;
}

// `::NAME::NAME..` of string literals, every token at `span`, the last segment with `args`.
Path rooted_path(std::initializer_list<Str> names, Span span, PathArgs args = {}) {
    Path path;
    path.leading_colon = make_op("::", span);
    path.segments.pairs.reserve(names.size());
    for (Str name : names) path.segments.push(PathSegment{literal_ident(name, span), PathArgs{}}, make_op("::", span));
    path.segments.pairs.back().value.args = std::move(args);
    return path;
}

// `<ARG>` holding one argument, `<` at `open`.
PathArgs angle_bracketed(GenericArgument arg, Span open, Punct gt) {
    AngleBracketedArgs args{none, make_punct('<', open), {}, gt};
    args.args.pairs.push_back({std::move(arg), none});
    return PathArgs{std::move(args)};
}

TypeParamBound trait_bound(Path path) { return TypeParamBound{TraitBound{none, none, none, std::move(path)}}; }

// `Self: BOUNDS 'pinlift`, naming only what a default method needs and the supertraits do not
// already give; every token at `at`.
void bound_self(Context context, const FutureLifetime& future, Signature& sig, Span at) {
    Path self_type;
    self_type.segments.pairs.push_back({PathSegment{literal_ident("Self", at), {}}, none});
    PredicateType predicate;
    predicate.bounded_ty = Type{TypePath{none, std::move(self_type)}};
    predicate.colon = make_punct(':', at);
    for (InferredBound bound : inferred_bounds(sig, context.is_local)) {
        bool keep = context.kind == Context::Kind::Trait && context.has_body && !has_bound(*context.supertraits, bound);
        if (!keep) continue;
        predicate.bounds.push(trait_bound(rooted_path({"core", "marker", as_str(bound)}, at)), make_punct('+', at));
    }
    predicate.bounds.push(TypeParamBound{future.at(at)}, make_punct('+', at));
    append_predicate(sig, WherePredicate{std::move(predicate)});
}

// The argument patterns the body's rebindings rely on (see rebinding()). With a body, the
// receiver stays as written, for the future owns it under its own name, and so does a pattern
// that binds every part of its argument, for attributes that read the signature's bindings; a
// declaration holds no patterns.
void adjust_inputs(const FutureLifetime& future, Signature& sig, bool has_body) {
    for (size_t i = 0; i < sig.inputs.size(); ++i) {
        FnArg& arg = sig.inputs[i];
        if (Receiver* receiver = arg.kind.get_if<Receiver>()) {
            if (!receiver->and_ && !has_body) receiver->mut_kw.reset();
            continue;
        }
        PatType& typed = arg.kind.get<PatType>();
        if (!is_reference(typed.ty)) {
            if (PatIdent* ident = typed.pat.kind.get_if<PatIdent>()) {
                ident->ref_kw.reset();
                ident->mut_kw.reset();
            } else if (Opt<List<PatIdent*>> bindings = has_body ? every_binding(typed.pat) : none) {
                for (PatIdent* binding : *bindings) binding->mut_kw.reset();
            } else {
                Ident positional = positional_arg(i, typed.pat);
                typed.pat = make_pat_ident(mut_pat(typed.pat), std::move(positional));
            }
        }
        AddLifetimeToImplTrait(future.name).visit_type(typed.ty);
    }
}

// `-> ::core::pin::Pin<Box<dyn Future<Output = RET> + Send + 'pinlift>>`, the tokens before RET
// located at its first token, those after it at its last. Built as the tree that reading those
// tokens gives, with the lexer's spacing (the closing `>>` joint): read through the parser, it
// cost every method more than the rest of its signature's rewriting.
void box_return_type(const FutureLifetime& future, Signature& sig, Type ret_type, bool is_local, Located at) {
    if (!sig.output.arrow) sig.output.arrow = make_op("->", at.first);
    const Span first = at.first, last = at.last;
    const Punct plus = make_punct('+', last);
    AssocType output{literal_ident("Output", first), none, make_punct('=', first), std::move(ret_type)};
    TypeTraitObject object{literal_ident("dyn", first), {}};
    object.bounds.push(
        trait_bound(rooted_path({"core", "future", "Future"}, first,
                                angle_bracketed(GenericArgument{std::move(output)}, first, make_punct('>', last)))),
        plus);
    if (!is_local) object.bounds.push(trait_bound(rooted_path({"core", "marker", "Send"}, last)), plus);
    object.bounds.push(TypeParamBound{future.at(last)}, plus);
    Path box;
    box.segments.pairs.push_back(
        {PathSegment{literal_ident("Box", first), angle_bracketed(GenericArgument{Type{std::move(object)}}, first,
                                                                  make_punct('>', last, tok::Spacing::Joint))},
         none});
    PathArgs pinned =
        angle_bracketed(GenericArgument{Type{TypePath{none, std::move(box)}}}, first, make_punct('>', last));
    sig.output.ty = Type{TypePath{none, rooted_path({"core", "pin", "Pin"}, first, std::move(pinned))}};
}

// The where-clause's own keyword and separators, when the rewriting added them, at `at`.
void locate_where_clause(Signature& sig, Span at) {
    Opt<WhereClause>& clause = sig.generics.where_clause;
    if (!clause) return;
    if (clause->where_kw.span == kCallSite) clause->where_kw.span = at;
    for (auto& pair : clause->predicates.pairs) {
        if (pair.sep && pair.sep->span == kCallSite) pair.sep->span = at;
    }
}

// Where the tokens the rewriting adds to a signature point, read before it changes anything.
struct SignatureAnchors {
    // What stands for the written return type points at it, or, with none written, at the
    // arguments' closing parenthesis.
    Located ret;
    // Added angle brackets and lifetime parameters, at the method's name.
    Span name;
    // Added predicates follow the user's where-clause, or stand for the return type: where the
    // compiler suggests a bound of its own, it is written there.
    Span where_clause;
};

SignatureAnchors anchors_of(const Signature& sig) {
    const Span closing = sig.paren.span.closing().call_site_at();
    const Located ret = sig.output.ty ? located(*sig.output.ty) : Located{closing, closing};
    const Span where_clause = sig.generics.where_clause ? located(*sig.generics.where_clause).last : ret.last;
    return SignatureAnchors{ret, sig.ident.span.call_site_at(), where_clause};
}

// `fn` takes the place, and the span, of `async`.
void drop_async(Signature& sig) {
    sig.fn_kw.span = sig.async_kw->span;
    sig.async_kw.reset();
}

// The trait's or impl's lifetime parameters that the inputs name outlive `'pinlift`.
void bound_outer_lifetimes(Context context, const FutureLifetime& future, Signature& sig, const List<Lifetime>& named) {
    for (const LifetimeParam* outer : context.lifetimes(named)) {
        append_predicate(sig, lifetime_outlives(future, outer->lifetime, outer->lifetime.apostrophe.span));
    }
}

// The names given to elided lifetimes become parameters of the method, each outliving
// `'pinlift`.
void declare_elided_lifetimes(const FutureLifetime& future, Signature& sig, const List<Lifetime>& generated,
                              Span brackets) {
    for (const Lifetime& elided : generated) {
        sig.generics.push(make_lifetime_param(elided), brackets);
        append_predicate(sig, lifetime_outlives(future, elided, elided.apostrophe.span));
    }
}

// The return type as written, taken out of the signature (its slot gets the future type), `()`
// at the call site when there is none.
Type take_return_type(Signature& sig) {
    static const Template unit = fixed_template("()");
    if (sig.output.ty) return std::exchange(*sig.output.ty, Type{});
    return read_fixed(unit, parse_type);
}

}  // namespace

void transform_sig(Context context, Signature& sig, bool has_self) {
    const SignatureAnchors at = anchors_of(sig);
    drop_async(sig);
    Type ret_type = take_return_type(sig);
    const CollectLifetimes lifetimes = collect_lifetimes(context, sig);
    const FutureLifetime future{future_lifetime_name(*context.generics, sig, ret_type)};
    bound_own_params(future, sig);
    bound_outer_lifetimes(context, future, sig, lifetimes.named);
    declare_elided_lifetimes(future, sig, lifetimes.generated, at.name);
    order_lifetime_params(sig);
    sig.generics.push(make_lifetime_param(future.at(at.name)), at.name);
    if (has_self) bound_self(context, future, sig, at.where_clause);
    locate_where_clause(sig, at.where_clause);
    adjust_inputs(future, sig, context.has_body);
    box_return_type(future, sig, std::move(ret_type), context.is_local, at.ret);
}

// ---------------------------------------------------------------------------------------------
// Argument patterns

Ident positional_arg(size_t i, const Pat& pat) {
    return Ident{tok::Text::numbered("__arg", i), false, first_span(pat).mixed_site_at()};
}

// ---------------------------------------------------------------------------------------------
// Body rewriting

namespace {

class ReplaceImplTraitWithInfer : public VisitMut {
public:
    void visit_type(Type& node) override {
        if (const TypeImplTrait* impl = node.kind.get_if<TypeImplTrait>()) {
            Ident underscore{"_", false, impl->impl_kw.span};
            node.kind = TypeInfer{std::move(underscore)};
        }
        descend(*this, node);
    }
};

class AssociatedTypeImplTraits : public VisitMut {
public:
    explicit AssociatedTypeImplTraits(const List<tok::Text>& impl_trait_types) : impl_trait_types(impl_trait_types) {}

    void visit_type_path(TypePath& node) override {
        const auto& segments = node.path.segments;
        if (!node.qself && segments.size() == 2 && segments[0].ident.text == "Self" &&
            contains(impl_trait_types, segments[1].ident.text)) {
            found = true;
        }
        descend(*this, node);
    }

    const List<tok::Text>& impl_trait_types;
    bool found = false;
};

// What an argument's rebinding must share with it: `#[cfg]`, so both exist together, and the
// lint attributes, because the lints the argument was written for (`unused_variables`) fire on
// the rebinding now.
bool reaches_rebinding(const Attribute& attr) {
    for (Str name : {"cfg", "cfg_attr", "allow", "expect", "warn", "deny", "forbid"}) {
        if (is_single_name(attr.path, name)) return true;
    }
    return false;
}

bool is_cfg(const Attribute& attr) { return is_single_name(attr.path, "cfg"); }

// The attributes among `attrs` that `keep` takes, printed.
TokenStream printed_attrs(const List<Attribute>& attrs, bool (*keep)(const Attribute&)) {
    TokenStream out;
    for (const Attribute& attr : attrs) {
        if (keep(attr)) print(attr, out);
    }
    return out;
}

// Each `expect` of `attr` becomes `allow`, its span kept.
void soften_expectation(Attribute& attr) {
    each_expectation(attr, [](tok::Text& word, const TokenStream*) { word = "allow"; });
}

// An argument's lint expectation is met by the rebinding, where the lint now fires; on the
// argument itself it would go unfulfilled, so it only allows there.
void move_expectations_to_rebinding(PatType& typed) {
    for (Attribute& attr : typed.attrs) soften_expectation(attr);
}

TokenStream optional_tokens(const Opt<Ident>& ident) { return ident ? TokenStream{TokenTree(*ident)} : TokenStream{}; }

// `let (mut a, b,) = (a, b,);`: the bindings a pattern made in the signature, moved into the
// async block together, `mut` where the pattern had it; nothing for a pattern that binds nothing.
TokenStream moved_bindings(const TokenStream& cfg, const List<PatIdent*>& bindings) {
    if (bindings.empty()) return {};
    static const Template t = fixed_template("#cfg let (#targets) = (#names);");
    const TokenTree comma(make_punct(','));
    TokenStream targets;
    TokenStream names;
    for (const PatIdent* binding : bindings) {
        if (binding->mut_kw) targets.push_back(TokenTree(*binding->mut_kw));
        targets.push_back(TokenTree(binding->ident));
        targets.push_back(comma);
        names.push_back(TokenTree(binding->ident));
        names.push_back(comma);
    }
    return t.expand(kCallSite, {{"cfg", cfg}, {"targets", targets}, {"names", names}});
}

// The statement that moves input i into the async block, or nothing for a reference argument.
TokenStream rebinding(size_t i, FnArg& arg) {
    if (const Receiver* receiver = arg.kind.get_if<Receiver>()) {
        // The future owns the receiver from its start, named in the body or not, as a native
        // `async fn`'s does: it lives until the body ends.
        static const Template t = fixed_template("let _ = &#self_;");
        return t.expand(kCallSite, {{"self_", TokenTree(receiver->self_kw)}});
    }
    PatType& typed = arg.kind.get<PatType>();
    if (is_reference(typed.ty)) return {};
    TokenStream cfg = printed_attrs(typed.attrs, reaches_rebinding);
    if (const PatIdent* ident = typed.pat.kind.get_if<PatIdent>()) {
        // The signature drops `ref` and `mut`; the rebinding keeps both, so that the body sees
        // the binding it was written for (`ref x: T` is a `&T` there).
        static const Template t = fixed_template("#cfg let #ref #mut #name = #name;");
        TokenStream ref_kw = optional_tokens(ident->ref_kw);
        TokenStream mut_kw = optional_tokens(ident->mut_kw);
        return t.expand(kCallSite, {{"cfg", cfg}, {"ref", ref_kw}, {"mut", mut_kw}, {"name", TokenTree(ident->ident)}});
    }
    if (Opt<List<PatIdent*>> bindings = every_binding(typed.pat)) return moved_bindings(cfg, *bindings);
    TokenTree positional(positional_arg(i, typed.pat));
    if (typed.pat.kind.is<PatWild>()) {
        static const Template t = fixed_template("#cfg let #name = #name;");
        return t.expand(kCallSite, {{"cfg", cfg}, {"name", positional}});
    }
    // Moved in whole and destructured in place: what the pattern leaves unbound (`_`, `..`)
    // stays in the argument and lives until the body ends, as in any function. The lints the
    // argument was written for fire on the pattern, and only there are they expected.
    static const Template t = fixed_template("#only_cfg let #name = #name; #cfg let #pat = #name;");
    const TokenStream only_cfg = printed_attrs(typed.attrs, is_cfg);
    return t.expand(kCallSite,
                    {{"only_cfg", only_cfg}, {"cfg", cfg}, {"pat", to_tokens(typed.pat)}, {"name", positional}});
}

// The rebindings of every input, in order. An argument whose lint expectation the rebinding now
// meets only allows the lint itself.
TokenStream rebindings(Signature& sig) {
    TokenStream decls;
    for (size_t i = 0; i < sig.inputs.size(); ++i) {
        TokenStream entry = rebinding(i, sig.inputs[i]);
        decls.insert(decls.end(), entry.begin(), entry.end());
        PatType* typed = sig.inputs[i].kind.get_if<PatType>();
        if (!entry.empty() && typed) move_expectations_to_rebinding(*typed);
    }
    return decls;
}

// How the async block ends, chosen by the signature's return type.
enum class BodyForm {
    Unit,     // no return type: `DECLS let _: () = BLOCK;`
    Spliced,  // an impl-trait associated type, no inputs: the statements themselves
    Block,    // an impl-trait associated type: `DECLS BLOCK`
    Typed,    // the output fixed to the return type
};

BodyForm body_form(Context context, Signature& sig) {
    if (!sig.output.ty) return BodyForm::Unit;
    if (!contains_associated_type_impl_trait(context, *sig.output.ty)) return BodyForm::Typed;
    return sig.inputs.empty() ? BodyForm::Spliced : BodyForm::Block;
}

// `__ret`, the async block's output, at `at` resolved at the mixed site: no name of the user's
// code sees it or is hidden by it.
TokenTree output_name(Span at) { return TokenTree(Ident{"__ret", false, at.mixed_site_at()}); }

// `if let Some(__ret) = None::<RET> { #[allow(unreachable_code)] return __ret; }`, which fixes
// the async block's output type. Its own tokens but the lint attribute are at `at`, so that the
// compiler's note on the type it inferred for the block points at the written return type.
TokenStream return_type_guard(const TokenStream& ret, Span at) {
    static const Template guard = fixed_template(
        "if let ::core::option::Option::Some(#out) = ::core::option::Option::None::<#ret> { #allow return #out; }");
    static const TokenStream allow =
        mem::make_permanent([] { return tok::quote(kCallSite, "#[allow(unreachable_code)]"); });
    return guard.expand(at, {{"allow", allow}, {"ret", ret}, {"out", output_name(at)}});
}

// `t` expanded at `span` with `tokens` in its placeholders and `body` moved into its `#body`.
TokenStream with_body(const Template& t, Span span, std::initializer_list<tok::Interp> tokens, TokenStream body) {
    static constexpr Str kBody[] = {"body"};
    TokenStream out = t.expand(span, tokens, tok::HoleNames{kBody, 1});
    PL_INVARIANT(tok::splice(out, "body", std::move(body)));
    return out;
}

// The statements of an async block whose output is fixed to the return type, `impl Trait` in it
// read as `_`.
TokenStream typed_stmts(const Type& written, TokenStream body, const TokenStream& decls) {
    static const Template t = fixed_template("#guard #decls let #out: #ret = #body; #[allow(unreachable_code)] #out");
    Type ret = reread(written, parse_type);
    replace_impl_trait_with_infer(ret);
    const TokenStream ret_tokens = to_tokens(ret);
    const TokenStream guard = return_type_guard(ret_tokens, located(written).first);
    const TokenTree out = output_name(kCallSite);
    return with_body(t, kCallSite, {{"guard", guard}, {"decls", decls}, {"ret", ret_tokens}, {"out", out}},
                     std::move(body));
}

// Whether statements end unfinished, so that the compiler reports a syntax error at the `}`
// after them: anything but `;` (a tail expression is no harm either) or braces after no `let`.
// The braces rebuilt around such a body carry the `}`'s span, and the error is then reported
// where the compiler's own parse of the item reported it, which makes the two one. A body that
// ends in `;` keeps the whole body's span, where the compiler reports a missing tail.
bool ends_unfinished(const TokenStream& stmts) {
    if (stmts.empty() || stmts.back().is_punct(';')) return false;
    if (!stmts.back().is_group(tok::Delimiter::Brace)) return true;
    size_t last = stmts.size();
    while (last > 0 && !stmts[last - 1].is_punct(';')) --last;
    for (size_t i = last; i < stmts.size(); ++i) {
        if (stmts[i].is_ident("let")) return true;
    }
    return false;
}

// The async block's statements: the rebindings, then the user's block in the form the return
// type calls for. The user's statements are moved, never copied: a body may be most of the
// item. They go in without the block's inner attributes, which stay on the method's body: a
// block expression in a `let` cannot hold them.
TokenStream async_stmts(BodyForm form, const Signature& sig, Block& block, const TokenStream& decls) {
    static const Template unit = fixed_template("#decls let _: () = #body;");
    static const Template bare = fixed_template("#decls #body");
    if (form == BodyForm::Spliced) return std::move(block.stmts);
    TokenStream body;
    const Span braces = ends_unfinished(block.stmts) ? block.brace.span.closing() : block.brace.span;
    body.push_back(TokenTree::group(tok::Delimiter::Brace, std::move(block.stmts), braces, block.brace.open));
    if (form == BodyForm::Unit) return with_body(unit, kCallSite, {{"decls", decls}}, std::move(body));
    if (form == BodyForm::Block) return with_body(bare, kCallSite, {{"decls", decls}}, std::move(body));
    return typed_stmts(*sig.output.ty, std::move(body), decls);
}

// `Box::pin(async move { STMTS })`, its own tokens at the `async` keyword's span, resolved as the
// keyword is rather than at the call site: so the async block has the edition of the user's code
// (spliced statements keep, say, the 2024 drop order of their tail expression's temporaries).
TokenStream boxed_future(Span async_span, TokenStream body) {
    static const Template wrapper = fixed_template("Box::pin(async move { #body })");
    return with_body(wrapper, async_span, {}, std::move(body));
}

}  // namespace

void replace_impl_trait_with_infer(Type& ty) { ReplaceImplTraitWithInfer{}.visit_type(ty); }

bool contains_associated_type_impl_trait(Context context, Type& ty) {
    if (context.kind == Context::Kind::Trait) return false;
    AssociatedTypeImplTraits visitor(*context.impl_trait_types);
    visitor.visit_type(ty);
    return visitor.found;
}

void transform_block(Context context, Signature& sig, Block& block) {
    const TokenStream decls = rebindings(sig);
    TokenStream body = async_stmts(body_form(context, sig), sig, block, decls);
    block.stmts = boxed_future(sig.async_kw->span, std::move(body));
}

// ---------------------------------------------------------------------------------------------
// The driver

namespace {

void expand_trait_fn(Context context, TraitItemFn& f) {
    if (defer_rewrite(context, f.attrs)) return;
    bool has_self = has_self_in_sig(f.sig);
    if (!kCompilerWarnsOfUnusedFutures) f.attrs.push_back(must_use());
    if (f.default_) {
        has_self = has_self || has_self_in_block(*f.default_);
        context = context.with_body();
        transform_block(context, f.sig, *f.default_);
    }
    transform_sig(context, f.sig, has_self);
    allow_expansion_lints(context, context.has_body, f.attrs, f.sig);
}

// Items with more members than this are rewritten one member at a time in a scratch arena.
constexpr size_t kMembersRewrittenInPlace = 64;

// Room reserved in the item's body per member: more trees than a rewritten method prints at its
// top level. Room never written to takes address space, not memory, so the members' trees go
// straight into the body and are never held twice.
constexpr size_t kBodyTreesPerMember = 128;

// The item's members, rewritten and printed. An item of many members has each rewritten in a
// scratch arena, printed, and copied out into lists of their exact size before the next: what the
// rewriting builds on the way does not accumulate, so a large item holds little more than its
// input and its output at once (a third of the memory for an impl of 100,000 methods). Smaller
// items are rewritten in place and printed whole, which saves the copy (7% of an expansion).
class MemberTokens {
public:
    explicit MemberTokens(size_t members) : in_scratch_(members > kMembersRewrittenInPlace) {
        if (in_scratch_) body_.reserve(members * kBodyTreesPerMember);
    }

    template <class Member, class Rewrite>
    void rewritten(Member& member, Rewrite rewrite) {
        any_rewritten_ = true;
        if (!in_scratch_) {
            rewrite();
            return;
        }
        Opt<MacroError> failed;
        TokenStream printed;
        {
            mem::ScratchScope scope(scratch_);
            try {
                rewrite();
                print(member, printed);
            } catch (ExpansionError& failure) {
                failed = std::move(failure.error);
            }
        }
        // Copied out of the scratch arena; the texts already live outside it.
        if (failed) {
            MacroError error = *failed;
            throw ExpansionError{std::move(error)};
        }
        for (const TokenTree& tree : printed) body_.push_back(tree);
        scratch_.reset();
    }

    template <class Member>
    void unchanged(const Member& member) {
        if (in_scratch_) print(member, body_);
    }

    // The item's tokens. From a scratch arena, the members' tokens go into its braces and its
    // own member list is emptied: the rewritten nodes were released with the arena.
    // Braces rebuilt around rewritten members carry their closing delimiter's span, as a body's
    // do: a member that does not read and ends the item meets the same `}` as in the compiler's
    // own parse of it.
    template <class Node>
    TokenStream around(Node& item) {
        if (any_rewritten_) item.brace.span = item.brace.span.closing();
        TokenStream out;
        if (!in_scratch_) {
            print(item, out);
            return out;
        }
        item.items.clear();
        print(item, out);
        PL_INVARIANT(!out.empty() && out.back().is_group(tok::Delimiter::Brace) && out.back().stream.empty());
        out.back().stream = std::move(body_);
        return out;
    }

private:
    bool in_scratch_;
    bool any_rewritten_ = false;
    mem::Arena scratch_;
    TokenStream body_;
};

TokenStream expand_trait(ItemTrait& item, bool is_local, Deferral deferral, const TokenStream& invoked_as) {
    const List<tok::Text> expected = expected_lints(item.attrs);
    const TokenStream deferral_args =
        deferral == Deferral::MacroAttributed ? pinlift::deferral_args(item, is_local) : TokenStream{};
    const Context context =
        Context::trait(item.generics, item.supertraits, expected, is_local).deferring(deferral_args, invoked_as);
    MemberTokens members(item.items.size());
    for (TraitItem& member : item.items) {
        TraitItemFn* f = member.kind.get_if<TraitItemFn>();
        if (f && is_async_fn(f->sig)) {
            members.rewritten(member, [&] { expand_trait_fn(context, *f); });
        } else {
            members.unchanged(member);
        }
    }
    return members.around(item);
}

List<tok::Text> collect_impl_trait_types(const ItemImpl& item) {
    List<tok::Text> names;
    for (const ImplItem& member : item.items) {
        if (!member.impl_trait_alias.empty()) names.push_back(member.impl_trait_alias);
    }
    return names;
}

void expand_impl_fn(Context context, ImplItemFn& f) {
    if (defer_rewrite(context, f.attrs)) return;
    const bool has_self = has_self_in_sig(f.sig);
    context = context.with_body();
    transform_block(context, f.sig, f.block);
    transform_sig(context, f.sig, has_self);
    allow_expansion_lints(context, context.has_body, f.attrs, f.sig);
}

// A member kept as tokens: rewritten when it reads as a body-less `async fn`, else left alone.
void expand_verbatim(Context context, TokenStream& tokens) {
    Result<VerbatimFn> parsed = parse_all(tokens, parse_verbatim_fn);
    if (!parsed.ok() || !is_async_fn(parsed->signature)) return;
    VerbatimFn& f = parsed.value();
    const bool has_self = has_self_in_sig(f.signature);
    transform_sig(context, f.signature, has_self);
    allow_expansion_lints(context, true, f.attributes, f.signature);
    tokens.clear();
    print(f, tokens);
}

TokenStream expand_impl(ItemImpl& item, bool is_local, Deferral deferral, const TokenStream& invoked_as) {
    const List<tok::Text> impl_trait_types = collect_impl_trait_types(item);
    const List<tok::Text> expected = expected_lints(item.attrs);
    const TokenStream deferral_args = deferral == Deferral::MacroAttributed
                                          ? pinlift::deferral_args(item, is_local, impl_trait_types)
                                          : TokenStream{};
    const Context context =
        Context::impl(item.generics, impl_trait_types, expected, is_local).deferring(deferral_args, invoked_as);
    MemberTokens members(item.items.size());
    for (ImplItem& member : item.items) {
        ImplItemFn* f = member.kind.get_if<ImplItemFn>();
        TokenStream* tokens = member.kind.get_if<TokenStream>();
        if (f && is_async_fn(f->sig)) {
            members.rewritten(member, [&] { expand_impl_fn(context, *f); });
        } else if (tokens && !member.unread) {
            members.rewritten(member, [&] { expand_verbatim(context, *tokens); });
        } else {
            members.unchanged(member);
        }
    }
    return members.around(item);
}

}  // namespace

TokenStream expand(Item& item, bool is_local, Deferral deferral, const TokenStream& invoked_as) {
    place_unread_members(item);
    if (ItemTrait* t = item.kind.get_if<ItemTrait>()) return expand_trait(*t, is_local, deferral, invoked_as);
    return expand_impl(item.kind.get<ItemImpl>(), is_local, deferral, invoked_as);
}

void print(const Item& item, tok::TokenStream& out) {
    item.kind.visit([&out](const auto& node) { syntax::print(node, out); });
}

}  // namespace pinlift
