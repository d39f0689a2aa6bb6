// The printer: syntax-tree nodes back to tokens, stored tokens kept, groups rebuilt around them.
#include "syntax/print.hpp"

#include "syntax/parser.hpp"

namespace pinlift::syntax {

// Every node without a public overload prints through a file-local `print` of the same shape,
// so the generic helpers below (lists, optionals, boxes, pairs) reach all of them by one name.

static void print(const Ident& node, TokenStream& out);
static void print(const Punct& node, TokenStream& out);
static void print(const Literal& node, TokenStream& out);
static void print(const Op& node, TokenStream& out);
static void print(const TokenStream& node, TokenStream& out);

static void print(const PathSegment& node, TokenStream& out);
static void print(const ParenthesizedArgs& node, TokenStream& out);
static void print(const AssocType& node, TokenStream& out);
static void print(const AssocConst& node, TokenStream& out);
static void print(const Constraint& node, TokenStream& out);
static void print(const LifetimeParam& node, TokenStream& out);
static void print(const TypeParam& node, TokenStream& out);
static void print(const ConstParam& node, TokenStream& out);
static void print(const PredicateLifetime& node, TokenStream& out);
static void print(const PredicateType& node, TokenStream& out);
static void print(const TraitBound& node, TokenStream& out);
static void print(const PreciseCapture& node, TokenStream& out);

static void print(const TypePath& node, TokenStream& out);
static void print(const TypeReference& node, TokenStream& out);
static void print(const TypePtr& node, TokenStream& out);
static void print(const TypeSlice& node, TokenStream& out);
static void print(const TypeArray& node, TokenStream& out);
static void print(const TypeTuple& node, TokenStream& out);
static void print(const TypeParen& node, TokenStream& out);
static void print(const TypeNever& node, TokenStream& out);
static void print(const TypeInfer& node, TokenStream& out);
static void print(const Abi& node, TokenStream& out);
static void print(const BareFnArg& node, TokenStream& out);
static void print(const BareVariadic& node, TokenStream& out);
static void print(const TypeBareFn& node, TokenStream& out);
static void print(const TypeTraitObject& node, TokenStream& out);
static void print(const TypeImplTrait& node, TokenStream& out);
static void print(const TypeMacro& node, TokenStream& out);
static void print(const TypeGroup& node, TokenStream& out);

static void print(const Member& node, TokenStream& out);
static void print(const ExprPath& node, TokenStream& out);
static void print(const PatIdent& node, TokenStream& out);
static void print(const PatWild& node, TokenStream& out);
static void print(const PatLit& node, TokenStream& out);
static void print(const PatPath& node, TokenStream& out);
static void print(const PatRange& node, TokenStream& out);
static void print(const PatReference& node, TokenStream& out);
static void print(const PatRest& node, TokenStream& out);
static void print(const PatSlice& node, TokenStream& out);
static void print(const FieldPat& node, TokenStream& out);
static void print(const PatRestField& node, TokenStream& out);
static void print(const PatStruct& node, TokenStream& out);
static void print(const PatTuple& node, TokenStream& out);
static void print(const PatTupleStruct& node, TokenStream& out);
static void print(const PatParen& node, TokenStream& out);
static void print(const PatOr& node, TokenStream& out);
static void print(const PatMacro& node, TokenStream& out);
static void print(const PatGroup& node, TokenStream& out);
static void print(const PatBox& node, TokenStream& out);

static void print(const Receiver& node, TokenStream& out);
static void print(const PatType& node, TokenStream& out);
static void print(const Variadic& node, TokenStream& out);
static void print(const TraitItemFn& node, TokenStream& out);
static void print(const ImplItemFn& node, TokenStream& out);
static void print(const ImplTrait& node, TokenStream& out);

// The generic helpers call one another, so all are declared before any is defined.
template <class T>
static void print(const Opt<T>& node, TokenStream& out);
template <class Family, class = typename Family::Kinds>
static void print(const Family& node, TokenStream& out);
template <class A, class B>
static void print(const std::pair<A, B>& node, TokenStream& out);
template <class T>
static void print(const List<T>& nodes, TokenStream& out);

// ---------------------------------------------------------------------------------------------
// Generic helpers

template <class T>
static void print(const Opt<T>& node, TokenStream& out) {
    if (node) print(*node, out);
}

// The kind a family holds; an empty family prints nothing.
template <class Family, class>
static void print(const Family& node, TokenStream& out) {
    node.visit([&out](const auto& kind) { print(kind, out); });
}

template <class A, class B>
static void print(const std::pair<A, B>& node, TokenStream& out) {
    print(node.first, out);
    print(node.second, out);
}

template <class T>
static void print(const List<T>& nodes, TokenStream& out) {
    for (const T& node : nodes) print(node, out);
}

template <class T, class P>
void print(const Punctuated<T, P>& list, TokenStream& out) {
    for (const auto& pair : list.pairs) {
        print(pair.value, out);
        print(pair.sep, out);
    }
}

// Where a node's tokens go: into `out`, or, when the node arrived in the invisible group of a
// macro_rules fragment, into that group's contents, which close() then puts into `out`. A class
// rather than a template taking the printing as a lambda: one instance of the code serves every
// node kind.
class InGroup {
public:
    InGroup(const Opt<Delim>& group, TokenStream& out) : group_(group), out_(out) {}
    TokenStream& tokens() { return group_ ? contents_ : out_; }
    void close() {
        if (group_) out_.push_back(make_group(*group_, std::move(contents_)));
    }

private:
    const Opt<Delim>& group_;
    TokenStream& out_;
    TokenStream contents_;
};

// ---------------------------------------------------------------------------------------------
// Tokens

static void print(const Ident& node, TokenStream& out) { out.push_back(TokenTree(node)); }
static void print(const Punct& node, TokenStream& out) { out.push_back(TokenTree(node)); }
static void print(const Literal& node, TokenStream& out) { out.push_back(TokenTree(node)); }
static void print(const Op& node, TokenStream& out) {
    for (const Punct& c : node.puncts) print(c, out);
}
static void print(const TokenStream& node, TokenStream& out) { out.insert(out.end(), node.begin(), node.end()); }

// ---------------------------------------------------------------------------------------------
// Lifetimes, paths, attributes, visibility, macros

void print(const Lifetime& node, TokenStream& out) {
    InGroup in_group(node.group, out);
    TokenStream& in = in_group.tokens();
    print(node.apostrophe, in);
    print(node.ident, in);
    in_group.close();
}

void print(const Attribute& node, TokenStream& out) {
    print(node.pound, out);
    print(node.bang, out);
    TokenStream in;
    InGroup meta_group(node.meta, in);
    TokenStream& meta = meta_group.tokens();
    print(node.path, meta);
    print(node.rest, meta);
    meta_group.close();
    out.push_back(make_group(node.bracket, std::move(in)));
}

void print(const List<Attribute>& attrs, TokenStream& out) {
    for (const Attribute& attr : attrs) print(attr, out);
}

void print(const Visibility& node, TokenStream& out) {
    InGroup in_group(node.group, out);
    TokenStream& in = in_group.tokens();
    print(node.pub_kw, in);
    if (node.restriction) in.push_back(*node.restriction);
    in_group.close();
}

static void print(const PathSegment& node, TokenStream& out) {
    print(node.ident, out);
    if (const auto* angle = node.args.get_if<AngleBracketedArgs>()) print(*angle, out);
    if (const auto* paren = node.args.get_if<ParenthesizedArgs>()) print(*paren, out);
}

static void print(const ParenthesizedArgs& node, TokenStream& out) {
    TokenStream in;
    print(node.inputs, in);
    print(node.dots, in);
    out.push_back(make_group(node.paren, std::move(in)));
    print(node.output, out);
}

void print(const Path& node, TokenStream& out) {
    InGroup in_group(node.group, out);
    TokenStream& in = in_group.tokens();
    print(node.leading_colon, in);
    print(node.segments, in);
    in_group.close();
}

void print(const Opt<QSelf>& qself, const Path& path, TokenStream& out) {
    if (qself) {
        print(qself->lt, out);
        print(qself->ty, out);
        print(qself->as_kw, out);
        print(qself->trait_path, out);
        print(qself->gt, out);
    }
    print(path, out);
}

void print(const AngleBracketedArgs& node, TokenStream& out) {
    print(node.colon2, out);
    print(node.lt, out);
    print(node.args, out);
    print(node.gt, out);
}

static void print(const AssocType& node, TokenStream& out) {
    print(node.ident, out);
    print(node.generics, out);
    print(node.eq, out);
    print(node.ty, out);
}

static void print(const AssocConst& node, TokenStream& out) {
    print(node.ident, out);
    print(node.generics, out);
    print(node.eq, out);
    print(node.value, out);
}

static void print(const Constraint& node, TokenStream& out) {
    print(node.ident, out);
    print(node.generics, out);
    if (node.return_notation) out.push_back(*node.return_notation);
    print(node.colon, out);
    print(node.bounds, out);
}

void print(const GenericArgument& node, TokenStream& out) { print(node.kind, out); }

void print(const Macro& node, TokenStream& out) {
    print(node.path, out);
    print(node.bang, out);
    TokenStream in;
    print(node.tokens, in);
    out.push_back(make_group(node.delim, std::move(in)));
}

// ---------------------------------------------------------------------------------------------
// Generics and bounds

static void print(const LifetimeParam& node, TokenStream& out) {
    print(node.attrs, out);
    print(node.lifetime, out);
    print(node.colon, out);
    print(node.bounds, out);
}

static void print(const TypeParam& node, TokenStream& out) {
    print(node.attrs, out);
    print(node.ident, out);
    print(node.colon, out);
    print(node.bounds, out);
    print(node.eq, out);
    print(node.default_, out);
}

static void print(const ConstParam& node, TokenStream& out) {
    print(node.attrs, out);
    print(node.const_kw, out);
    print(node.ident, out);
    print(node.colon, out);
    print(node.ty, out);
    print(node.eq, out);
    print(node.default_, out);
}

static bool is_lifetime_param(const GenericParam& param) { return param.kind.is<LifetimeParam>(); }

// Rust wants lifetimes before type and const parameters, and a rewriter may have pushed a
// lifetime after them: print the lifetimes first, each with its own separator, then the rest.
void print(const Generics& node, TokenStream& out) {
    print(node.lt, out);
    bool lifetime_printed = false;
    bool last_lifetime_has_sep = false;
    bool others_follow = false;
    for (const auto& pair : node.params.pairs) {
        if (!is_lifetime_param(pair.value)) {
            others_follow = true;
            continue;
        }
        print(pair.value, out);
        print(pair.sep, out);
        lifetime_printed = true;
        last_lifetime_has_sep = pair.sep.has_value();
    }
    if (lifetime_printed && !last_lifetime_has_sep && others_follow) {
        out.push_back(TokenTree(Punct{',', tok::Spacing::Alone, Span::call_site()}));
    }
    for (const auto& pair : node.params.pairs) {
        if (is_lifetime_param(pair.value)) continue;
        print(pair.value, out);
        print(pair.sep, out);
    }
    print(node.gt, out);
}

void print(const GenericParam& node, TokenStream& out) { print(node.kind, out); }

void print(const WhereClause& node, TokenStream& out) {
    print(node.where_kw, out);
    print(node.predicates, out);
}

void print(const Opt<WhereClause>& node, TokenStream& out) {
    if (node) print(*node, out);
}

static void print(const PredicateLifetime& node, TokenStream& out) {
    print(node.lifetime, out);
    print(node.colon, out);
    print(node.bounds, out);
}

static void print(const PredicateType& node, TokenStream& out) {
    print(node.lifetimes, out);
    print(node.bounded_ty, out);
    print(node.colon, out);
    print(node.bounds, out);
}

void print(const WherePredicate& node, TokenStream& out) { print(node.kind, out); }

void print(const BoundLifetimes& node, TokenStream& out) {
    print(node.for_kw, out);
    print(node.lt, out);
    print(node.lifetimes, out);
    print(node.gt, out);
}

static void print_trait_bound_body(const TraitBound& node, TokenStream& out) {
    print(node.question, out);
    print(node.lifetimes, out);
    print(node.path, out);
}

static void print(const TraitBound& node, TokenStream& out) {
    if (!node.paren) {
        print_trait_bound_body(node, out);
        return;
    }
    TokenStream in;
    print_trait_bound_body(node, in);
    out.push_back(make_group(*node.paren, std::move(in)));
}

static void print(const PreciseCapture& node, TokenStream& out) {
    print(node.use_kw, out);
    print(node.lt, out);
    print(node.params, out);
    print(node.gt, out);
}

void print(const TypeParamBound& node, TokenStream& out) { print(node.kind, out); }

// The lists printed outside this file.
template void print(const Bounds& list, TokenStream& out);
template void print(const Punctuated<Lifetime>& list, TokenStream& out);

// ---------------------------------------------------------------------------------------------
// Types

static void print(const TypePath& node, TokenStream& out) { print(node.qself, node.path, out); }

static void print(const TypeReference& node, TokenStream& out) {
    print(node.and_, out);
    print(node.lifetime, out);
    print(node.mut_kw, out);
    print(node.elem, out);
}

static void print(const TypePtr& node, TokenStream& out) {
    print(node.star, out);
    print(node.const_kw, out);
    print(node.mut_kw, out);
    print(node.elem, out);
}

static void print(const TypeSlice& node, TokenStream& out) {
    TokenStream in;
    print(node.elem, in);
    out.push_back(make_group(node.bracket, std::move(in)));
}

static void print(const TypeArray& node, TokenStream& out) {
    TokenStream in;
    print(node.elem, in);
    print(node.semi, in);
    print(node.len, in);
    out.push_back(make_group(node.bracket, std::move(in)));
}

static void print(const TypeTuple& node, TokenStream& out) {
    TokenStream in;
    print(node.elems, in);
    out.push_back(make_group(node.paren, std::move(in)));
}

static void print(const TypeParen& node, TokenStream& out) {
    TokenStream in;
    print(node.elem, in);
    out.push_back(make_group(node.paren, std::move(in)));
}

static void print(const TypeNever& node, TokenStream& out) { print(node.bang, out); }
static void print(const TypeInfer& node, TokenStream& out) { print(node.underscore, out); }

static void print(const Abi& node, TokenStream& out) {
    print(node.extern_kw, out);
    print(node.name, out);
}

static void print(const BareFnArg& node, TokenStream& out) {
    print(node.attrs, out);
    print(node.name, out);
    print(node.ty, out);
}

static void print(const BareVariadic& node, TokenStream& out) {
    print(node.attrs, out);
    print(node.name, out);
    print(node.dots, out);
    print(node.comma, out);
}

static void print(const TypeBareFn& node, TokenStream& out) {
    print(node.lifetimes, out);
    print(node.unsafe_kw, out);
    print(node.abi, out);
    print(node.fn_kw, out);
    TokenStream in;
    print(node.inputs, in);
    print(node.variadic, in);
    out.push_back(make_group(node.paren, std::move(in)));
    print(node.output, out);
}

static void print(const TypeTraitObject& node, TokenStream& out) {
    print(node.dyn_kw, out);
    print(node.bounds, out);
}

static void print(const TypeImplTrait& node, TokenStream& out) {
    print(node.impl_kw, out);
    print(node.bounds, out);
}

static void print(const TypeMacro& node, TokenStream& out) { print(node.mac, out); }

static void print(const TypeGroup& node, TokenStream& out) {
    TokenStream in;
    print(node.elem, in);
    out.push_back(make_group(node.delim, std::move(in)));
}

void print(const Type& node, TokenStream& out) { print(node.kind, out); }

void print(const ReturnType& node, TokenStream& out) {
    print(node.arrow, out);
    print(node.ty, out);
}

// ---------------------------------------------------------------------------------------------
// Patterns

// A tuple index is the literal as stored: `x.0.1` keeps `0.1` as one literal.
static void print(const Member& node, TokenStream& out) { print(node.kind, out); }

static void print(const ExprPath& node, TokenStream& out) { print(node.qself, node.path, out); }

static void print(const PatIdent& node, TokenStream& out) {
    print(node.ref_kw, out);
    print(node.mut_kw, out);
    print(node.ident, out);
    print(node.subpat, out);
}

static void print(const PatWild& node, TokenStream& out) { print(node.underscore, out); }
static void print(const PatLit& node, TokenStream& out) { print(node.expr, out); }
static void print(const PatPath& node, TokenStream& out) { print(node.path, out); }

static void print(const PatRange& node, TokenStream& out) {
    print(node.start, out);
    print(node.limits, out);
    print(node.end, out);
}

static void print(const PatReference& node, TokenStream& out) {
    print(node.and_, out);
    print(node.mut_kw, out);
    print(node.pat, out);
}

static void print(const PatRest& node, TokenStream& out) { print(node.dot2, out); }

static void print(const PatSlice& node, TokenStream& out) {
    TokenStream in;
    print(node.elems, in);
    out.push_back(make_group(node.bracket, std::move(in)));
}

static void print(const FieldPat& node, TokenStream& out) {
    print(node.attrs, out);
    print(node.member, out);
    print(node.pat, out);
}

static void print(const PatRestField& node, TokenStream& out) {
    print(node.attrs, out);
    print(node.dot2, out);
}

static void print(const PatStruct& node, TokenStream& out) {
    print(node.qself, node.path, out);
    TokenStream in;
    print(node.fields, in);
    print(node.rest, in);
    out.push_back(make_group(node.brace, std::move(in)));
}

static void print(const PatTuple& node, TokenStream& out) {
    TokenStream in;
    print(node.elems, in);
    out.push_back(make_group(node.paren, std::move(in)));
}

static void print(const PatTupleStruct& node, TokenStream& out) {
    print(node.qself, node.path, out);
    TokenStream in;
    print(node.elems, in);
    out.push_back(make_group(node.paren, std::move(in)));
}

static void print(const PatParen& node, TokenStream& out) {
    TokenStream in;
    print(node.pat, in);
    out.push_back(make_group(node.paren, std::move(in)));
}

static void print(const PatOr& node, TokenStream& out) {
    print(node.leading_vert, out);
    print(node.cases, out);
}

static void print(const PatMacro& node, TokenStream& out) { print(node.mac, out); }

static void print(const PatGroup& node, TokenStream& out) {
    TokenStream in;
    print(node.pat, in);
    out.push_back(make_group(node.delim, std::move(in)));
}

static void print(const PatBox& node, TokenStream& out) {
    print(node.box_kw, out);
    print(node.pat, out);
}

void print(const Pat& node, TokenStream& out) { print(node.kind, out); }

// ---------------------------------------------------------------------------------------------
// Expressions and blocks, kept as their tokens

void print(const Expr& node, TokenStream& out) { print(node.tokens, out); }

void print(const Block& node, TokenStream& out) {
    InGroup in_group(node.group, out);
    TokenStream& in = in_group.tokens();
    TokenStream body;
    print(node.inner_attrs, body);
    print(node.stmts, body);
    in.push_back(make_group(node.brace, std::move(body)));
    in_group.close();
}

// ---------------------------------------------------------------------------------------------
// Signatures

static void print(const Receiver& node, TokenStream& out) {
    print(node.attrs, out);
    print(node.and_, out);
    print(node.lifetime, out);
    print(node.mut_kw, out);
    print(node.self_kw, out);
    print(node.colon, out);
    print(node.ty, out);
}

static void print(const PatType& node, TokenStream& out) {
    print(node.attrs, out);
    print(node.pat, out);
    print(node.colon, out);
    print(node.ty, out);
}

void print(const FnArg& node, TokenStream& out) { print(node.kind, out); }

static void print(const Variadic& node, TokenStream& out) {
    print(node.attrs, out);
    print(node.pat, out);
    print(node.dots, out);
    print(node.comma, out);
}

void print(const Signature& node, TokenStream& out) {
    print(node.const_kw, out);
    print(node.async_kw, out);
    print(node.unsafe_kw, out);
    print(node.abi, out);
    print(node.fn_kw, out);
    print(node.ident, out);
    print(node.generics, out);
    TokenStream in;
    print(node.inputs, in);
    print(node.variadic, in);
    out.push_back(make_group(node.paren, std::move(in)));
    print(node.output, out);
    print(node.generics.where_clause, out);
}

// ---------------------------------------------------------------------------------------------
// Trait and impl members

static void print(const TraitItemFn& node, TokenStream& out) {
    print(node.attrs, out);
    print(node.vis, out);
    print(node.default_kw, out);
    print(node.sig, out);
    print(node.default_, out);
    print(node.semi, out);
}

// A member inside the invisible groups it was forwarded in, from `level` inwards.
template <class Member>
static void print_member(const Member& node, size_t level, TokenStream& out) {
    if (level == node.groups.size()) {
        print(node.kind, out);
        return;
    }
    TokenStream in;
    print_member(node, level + 1, in);
    out.push_back(make_group(node.groups[level], std::move(in)));
}

void print(const TraitItem& node, TokenStream& out) { print_member(node, 0, out); }

static void print(const ImplItemFn& node, TokenStream& out) {
    print(node.attrs, out);
    print(node.vis, out);
    print(node.default_kw, out);
    print(node.sig, out);
    print(node.block, out);
}

void print(const ImplItem& node, TokenStream& out) { print_member(node, 0, out); }

// ---------------------------------------------------------------------------------------------
// Trait definitions and impl blocks

void print(const ItemTrait& node, TokenStream& out) {
    print(node.attrs, out);
    print(node.vis, out);
    print(node.unsafe_kw, out);
    print(node.auto_kw, out);
    print(node.trait_kw, out);
    print(node.ident, out);
    print(node.generics, out);
    print(node.colon, out);
    print(node.supertraits, out);
    print(node.generics.where_clause, out);
    TokenStream in;
    print(node.inner_attrs, in);
    print(node.items, in);
    out.push_back(make_group(node.brace, std::move(in)));
}

static void print(const ImplTrait& node, TokenStream& out) {
    print(node.bang, out);
    print(node.path, out);
    print(node.for_kw, out);
}

void print(const ItemImpl& node, TokenStream& out) {
    print(node.attrs, out);
    print(node.default_kw, out);
    print(node.unsafe_kw, out);
    print(node.impl_kw, out);
    print(node.generics, out);
    print(node.trait_, out);
    print(node.self_ty, out);
    print(node.generics.where_clause, out);
    TokenStream in;
    print(node.inner_attrs, in);
    print(node.items, in);
    out.push_back(make_group(node.brace, std::move(in)));
}

}  // namespace pinlift::syntax
