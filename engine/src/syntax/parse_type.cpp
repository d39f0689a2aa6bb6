// Parsing types: paths, references, pointers, slices, arrays, tuples, fn pointers, trait objects, impl Trait.
#include "syntax/parse.hpp"

namespace pinlift::syntax {

namespace {

// Whether a `+` after the type belongs to it (`dyn A + B`) or to what encloses it (`&T`, casts).
enum class Plus { Allowed, Forbidden };

Result<Type> parse_type_with(Parser& p, Plus plus);

// A bound list for `dyn` or `impl`: one bound where a `+` would be ambiguous, else all of them.
Result<Bounds> parse_object_bounds(Parser& p, Plus plus) {
    Bounds bounds;
    if (plus == Plus::Allowed) {
        PL_TRY(bounds, parse_bounds(p));
    } else if (p.peek_lifetime() || p.peek_punct('?') || p.peek_keyword("for") ||
               p.peek_group(tok::Delimiter::Parenthesis) || peek_path_start(p) || p.peek_invisible()) {
        PL_TRY(TypeParamBound bound, parse_bound(p));
        bounds.pairs.push_back({std::move(bound), none});
    }
    if (bounds.empty()) return p.expected("trait bound");
    return bounds;
}

Result<Type> parse_paren_or_tuple(Parser& p, Plus) {
    Delim paren;
    PL_TRY(Parser inner, p.parse_group(tok::Delimiter::Parenthesis, paren));
    Punctuated<Type> elems;
    while (!inner.eof()) {
        PL_TRY(Type ty, parse_type(inner));
        elems.pairs.push_back({std::move(ty), inner.parse_optional_punct(',')});
        if (!elems.pairs.back().sep) break;
    }
    PL_CHECK(inner.expect_end());
    if (elems.size() == 1 && !elems.trailing_sep()) {
        return Type{TypeParen{paren, Type(std::move(elems.pairs.front().value))}};
    }
    return Type{TypeTuple{paren, std::move(elems)}};
}

Result<Type> parse_slice_or_array(Parser& p, Plus) {
    Delim bracket;
    PL_TRY(Parser inner, p.parse_group(tok::Delimiter::Bracket, bracket));
    PL_TRY(Type elem, parse_type_with(inner, Plus::Allowed));
    if (inner.eof()) return Type{TypeSlice{bracket, std::move(elem)}};
    PL_TRY(Punct semi, inner.parse_punct(';'));
    PL_TRY(Expr len, parse_rest_expr(inner));
    return Type{TypeArray{bracket, std::move(elem), semi, std::move(len)}};
}

// References and pointers nest deepest (`&&&&T`): their frames hold no node until the end.
Result<Type> parse_reference(Parser& p, Plus) {
    Punct and_ = p.bump().as_punct();
    Opt<Lifetime> lifetime;
    if (p.peek_lifetime()) lifetime = p.parse_lifetime().value();
    Opt<Ident> mut_kw = p.parse_optional_keyword("mut");
    PL_TRY(Type elem, parse_type_with(p, Plus::Forbidden));
    return Type{TypeReference{and_, lifetime, mut_kw, std::move(elem)}};
}

Result<Type> parse_pointer(Parser& p, Plus) {
    Punct star = p.bump().as_punct();
    Opt<Ident> const_kw = p.parse_optional_keyword("const");
    Opt<Ident> mut_kw;
    if (!const_kw) mut_kw = p.parse_optional_keyword("mut");
    if (!const_kw && !mut_kw) return p.expected("`const` or `mut`");
    PL_TRY(Type elem, parse_type_with(p, Plus::Forbidden));
    return Type{TypePtr{star, const_kw, mut_kw, std::move(elem)}};
}

// `name:` or `_:` in front of a fn-pointer parameter.
Opt<std::pair<Ident, Punct>> parse_bare_fn_arg_name(Parser& p) {
    bool named = (p.peek_ident() || p.peek_keyword("_")) && p.peek_punct(':', 1) && !p.peek_op("::", 1);
    if (!named) return none;
    Ident name = p.bump().as_ident();
    return std::pair<Ident, Punct>{name, p.bump().as_punct()};
}

// The parameters inside a fn pointer's parentheses, a C variadic `...` last.
Status parse_bare_fn_inputs(Parser& inner, TypeBareFn& fn) {
    while (!inner.eof()) {
        PL_TRY(List<Attribute> attrs, parse_outer_attributes(inner));
        Opt<std::pair<Ident, Punct>> name = parse_bare_fn_arg_name(inner);
        if (inner.peek_op("...")) {
            BareVariadic variadic{std::move(attrs), std::move(name), inner.parse_op("...").value(), {}};
            variadic.comma = inner.parse_optional_punct(',');
            fn.variadic = std::move(variadic);
            break;
        }
        PL_TRY(Type ty, parse_type_with(inner, Plus::Allowed));
        fn.inputs.pairs.push_back(
            {BareFnArg{std::move(attrs), std::move(name), std::move(ty)}, inner.parse_optional_punct(',')});
        if (!fn.inputs.pairs.back().sep) break;
    }
    return inner.expect_end();
}

Result<Type> parse_bare_fn(Parser& p, Opt<BoundLifetimes> lifetimes) {
    TypeBareFn fn;
    fn.lifetimes = std::move(lifetimes);
    fn.unsafe_kw = p.parse_optional_keyword("unsafe");
    if (Opt<Ident> extern_kw = p.parse_optional_keyword("extern")) {
        Abi abi{*extern_kw, none};
        if (p.peek_literal()) abi.name = p.parse_literal().value();
        fn.abi = std::move(abi);
    }
    PL_TRY(fn.fn_kw, p.parse_keyword("fn"));
    PL_TRY(Parser inner, p.parse_group(tok::Delimiter::Parenthesis, fn.paren));
    PL_CHECK(parse_bare_fn_inputs(inner, fn));
    fn.output.arrow = p.parse_optional_op("->");
    if (fn.output.arrow) {
        PL_TRY(fn.output.ty, parse_type_with(p, Plus::Forbidden));
    }
    return Type{std::move(fn)};
}

Result<Type> parse_bare_fn_type(Parser& p, Plus) { return parse_bare_fn(p, none); }

// A trait object without `dyn` whose first bound is already parsed: `Trait + Send`.
Result<Type> parse_bare_trait_object(Parser& p, TraitBound first) {
    TypeTraitObject object;
    object.bounds.pairs.push_back({TypeParamBound{std::move(first)}, p.parse_punct('+').value()});
    PL_TRY(Bounds rest, parse_bounds(p));
    for (auto& pair : rest.pairs) object.bounds.pairs.push_back(std::move(pair));
    return Type{std::move(object)};
}

// `for<'a>` in front of either a fn pointer or a trait (a bare trait object).
Result<Type> parse_after_binder(Parser& p, Plus plus) {
    PL_TRY(Opt<BoundLifetimes> lifetimes, parse_bound_lifetimes(p));
    if (p.peek_keyword("fn") || p.peek_keyword("unsafe") || p.peek_keyword("extern")) {
        return parse_bare_fn(p, std::move(lifetimes));
    }
    if (!peek_path_start(p) && !p.peek_invisible()) return p.expected("`fn` or a trait");
    TraitBound bound{none, none, std::move(lifetimes), {}};
    PL_TRY(bound.path, parse_path(p, PathStyle::Type));
    if (plus == Plus::Allowed && p.peek_punct('+')) return parse_bare_trait_object(p, std::move(bound));
    TypeTraitObject object;
    object.bounds.pairs.push_back({TypeParamBound{std::move(bound)}, none});
    return Type{std::move(object)};
}

// A macro invocation needs a delimited group after its `!`.
// A type path, a macro in type position, or a bare trait object starting with a path.
Result<Type> parse_path_type(Parser& p, Plus plus) {
    PL_TRY(auto qpath, parse_qpath(p, PathStyle::Type));
    if (!qpath.first && peek_macro_bang(p)) {
        PL_TRY(Macro mac, parse_macro_after_path(p, std::move(qpath.second)));
        return Type{TypeMacro{std::move(mac)}};
    }
    if (!qpath.first && plus == Plus::Allowed && p.peek_punct('+')) {
        return parse_bare_trait_object(p, TraitBound{none, none, none, std::move(qpath.second)});
    }
    return Type{TypePath{std::move(qpath.first), std::move(qpath.second)}};
}

// An invisible group, as macro_rules passes a `$t:ty`.
Result<Type> parse_type_group(Parser& p, Plus) {
    Delim delim;
    PL_TRY(Parser inner, p.parse_group(tok::Delimiter::None, delim));
    PL_TRY(Type elem, parse_type_with(inner, Plus::Allowed));
    PL_CHECK(inner.expect_end());
    return Type{TypeGroup{delim, std::move(elem)}};
}

Result<Type> parse_never(Parser& p, Plus) { return Type{TypeNever{p.bump().as_punct()}}; }

Result<Type> parse_infer(Parser& p, Plus) { return Type{TypeInfer{p.bump().as_ident()}}; }

Result<Type> parse_dyn(Parser& p, Plus plus) {
    Ident dyn_kw = p.bump().as_ident();
    PL_TRY(Bounds bounds, parse_object_bounds(p, plus));
    return Type{TypeTraitObject{dyn_kw, std::move(bounds)}};
}

Result<Type> parse_impl_trait(Parser& p, Plus plus) {
    Ident impl_kw = p.bump().as_ident();
    PL_TRY(Bounds bounds, parse_object_bounds(p, plus));
    return Type{TypeImplTrait{impl_kw, std::move(bounds)}};
}

using TypeParser = Result<Type> (*)(Parser&, Plus);

// The parser for the type that starts here, or null. Calling through the pointer keeps every
// alternative in its own frame, so each nesting level costs only the frame it uses.
TypeParser select_type_parser(const Parser& p) {
    if (p.peek_group(tok::Delimiter::None)) return parse_type_group;
    if (p.peek_group(tok::Delimiter::Parenthesis)) return parse_paren_or_tuple;
    if (p.peek_group(tok::Delimiter::Bracket)) return parse_slice_or_array;
    if (p.peek_punct('&')) return parse_reference;
    if (p.peek_punct('*')) return parse_pointer;
    if (p.peek_punct('!')) return parse_never;
    if (p.peek_keyword("_")) return parse_infer;
    if (p.peek_keyword("fn") || p.peek_keyword("unsafe") || p.peek_keyword("extern")) {
        return parse_bare_fn_type;
    }
    if (p.peek_keyword("for") && p.peek_punct('<', 1)) return parse_after_binder;
    if (p.peek_keyword("dyn")) return parse_dyn;
    if (p.peek_keyword("impl")) return parse_impl_trait;
    if (p.peek_punct('<') || peek_path_start(p)) return parse_path_type;
    return nullptr;
}

Result<Type> parse_type_with(Parser& p, Plus plus) {
    DepthGuard guard(p);
    PL_CHECK(guard.status());
    if (Type* hole = p.take_hole<Type>()) return std::move(*hole);
    TypeParser parse = select_type_parser(p);
    if (!parse) return p.expected("type");
    return parse(p, plus);
}

}  // namespace

Result<Type> parse_type(Parser& p) { return parse_type_with(p, Plus::Allowed); }

Result<Type> parse_type_no_bounds(Parser& p) { return parse_type_with(p, Plus::Forbidden); }

Result<ReturnType> parse_return_type(Parser& p) {
    ReturnType ret;
    ret.arrow = p.parse_optional_op("->");
    if (ret.arrow) {
        PL_TRY(ret.ty, parse_type_with(p, Plus::Allowed));
    }
    return ret;
}

}  // namespace pinlift::syntax
