// The default hooks and the source-order descent of every node kind of VisitMut.
#include "syntax/visit_mut.hpp"

namespace pinlift::syntax {

// Every default hook just descends.
#define PINLIFT_DEFINE_HOOK(name, Node) \
    void VisitMut::visit_##name(Node& node) { descend(*this, node); }
// Expands once per entry of the node list, defining that kind's hook. Hooks and descend call each
// other in turn: a hook descends, and descend hands the children to their own hooks. A hook
// replaced by one that doesn't call descend therefore cuts off the whole subtree below that node.
PINLIFT_VISIT_NODES(PINLIFT_DEFINE_HOOK)
#undef PINLIFT_DEFINE_HOOK

namespace {

// `hook(v, n)` calls the hook for n's kind: a template specialised for each kind of the node list,
// so every child handed to it reaches its own hook, and a call weighs one template rather than an
// overload per kind. Some kinds are only ever visited by their named hook.
template <class Node>
void hook(VisitMut& v, Node& node);

// The primary template above is declared but has no body, so passing a kind that is missing from
// the node list breaks the build instead of silently skipping the node. These specialisations must
// come before the templates below that use them. Kinds reached just by their named hook leave
// theirs without a caller, hence maybe_unused.
#define PINLIFT_DEFINE_DISPATCH(name, Node)               \
    template <>                                           \
    [[maybe_unused]] void hook(VisitMut& v, Node& node) { \
        v.visit_##name(node);                             \
    }
PINLIFT_VISIT_NODES(PINLIFT_DEFINE_DISPATCH)
#undef PINLIFT_DEFINE_DISPATCH

// A kept token run has nothing typed inside.
template <>
void hook(VisitMut&, TokenStream&) {}

// Hands the alternative a choice node holds to its kind's hook.
template <class Family>
void dispatch(VisitMut& v, Family& kind) {
    // The generic lambda is instantiated for each alternative the choice can hold, so each needs a
    // hook specialisation, a kept TokenStream included. Taking `auto&` lets the hook edit the node
    // in place within the tree.
    kind.visit([&v](auto& alt) { hook(v, alt); });
}

template <class T>
void visit_opt(VisitMut& v, Opt<T>& node) {
    if (node) hook(v, *node);
}

// Indexed loops: a hook may append to the list it stands in without invalidating the walk.
template <class T>
void visit_all(VisitMut& v, List<T>& nodes) {
    // The size is read again on each pass, so appended nodes are visited too: with two nodes, an
    // append during i = 0 makes the size 3 and index 2 is reached. Inserting at or before i would
    // visit the current node again, and removing it would skip its successor.
    for (size_t i = 0; i < nodes.size(); ++i) hook(v, nodes[i]);
}

template <class T, class P>
void visit_all(VisitMut& v, Punctuated<T, P>& nodes) {
    // Values alone go to a hook; the separators between them are passed over.
    for (size_t i = 0; i < nodes.size(); ++i) hook(v, nodes[i]);
}

// A signature's or item's generic parameters and where-clause, each at its written place.
void visit_generic_params(VisitMut& v, Generics& generics) { visit_all(v, generics.params); }
// Signatures, traits and impl blocks call these two helpers directly, since other parts are
// written between the parameters and the where-clause. The hook for Generics is thus bypassed
// there, and a visitor must act on GenericParam or WhereClause instead.
void visit_where(VisitMut& v, Generics& generics) { visit_opt(v, generics.where_clause); }

}  // namespace

// ---- tokens, names, paths, attributes

void descend(VisitMut&, Ident&) {}

// A lifetime's name goes through the same hook as ordinary identifiers, so a visitor that renames
// identifiers also sees lifetime names.
void descend(VisitMut& v, Lifetime& node) { v.visit_ident(node.ident); }

void descend(VisitMut& v, Path& node) { visit_all(v, node.segments); }

void descend(VisitMut& v, PathSegment& node) {
    v.visit_ident(node.ident);
    visit_path_arguments(v, node);
}

// Kept outside the anonymous namespace, so a segment hook that treats the name itself can still
// walk the arguments. A segment with neither form of arguments visits nothing here.
void visit_path_arguments(VisitMut& v, PathSegment& segment) {
    if (auto* angle = segment.args.get_if<AngleBracketedArgs>()) {
        v.visit_angle_bracketed_args(*angle);
    } else if (auto* paren = segment.args.get_if<ParenthesizedArgs>()) {
        v.visit_parenthesized_args(*paren);
    }
}

void descend(VisitMut& v, AngleBracketedArgs& node) { visit_all(v, node.args); }

void descend(VisitMut& v, ParenthesizedArgs& node) {
    visit_all(v, node.inputs);
    v.visit_return_type(node.output);
}

void descend(VisitMut& v, GenericArgument& node) { dispatch(v, node.kind); }

void descend(VisitMut& v, AssocType& node) {
    v.visit_ident(node.ident);
    visit_opt(v, node.generics);
    v.visit_type(node.ty);
}

void descend(VisitMut& v, AssocConst& node) {
    v.visit_ident(node.ident);
    visit_opt(v, node.generics);
    v.visit_expr(node.value);
}

void descend(VisitMut& v, Constraint& node) {
    v.visit_ident(node.ident);
    visit_opt(v, node.generics);
    visit_all(v, node.bounds);
}

void descend(VisitMut& v, QSelf& node) {
    v.visit_type(node.ty);
    // For `<T as Tr>::Name`, T comes first and then Tr. The path that goes with this node is
    // visited by its owner, such as TypePath or PatStruct.
    visit_opt(v, node.trait_path);
}

void descend(VisitMut& v, Attribute& node) { v.visit_path(node.path); }

// The macro's arguments are not entered: for `vec![T; 3]` the walk sees `vec` but not T.
void descend(VisitMut& v, Macro& node) { v.visit_path(node.path); }

void descend(VisitMut& v, Member& node) {
    if (auto* ident = node.kind.get_if<Ident>()) v.visit_ident(*ident);
}

// ---- generics and bounds

void descend(VisitMut& v, Generics& node) {
    visit_generic_params(v, node);
    visit_where(v, node);
}

void descend(VisitMut& v, GenericParam& node) { dispatch(v, node.kind); }

void descend(VisitMut& v, LifetimeParam& node) {
    visit_all(v, node.attrs);
    v.visit_lifetime(node.lifetime);
    visit_all(v, node.bounds);
}

void descend(VisitMut& v, TypeParam& node) {
    visit_all(v, node.attrs);
    v.visit_ident(node.ident);
    visit_all(v, node.bounds);
    visit_opt(v, node.default_);
}

void descend(VisitMut& v, ConstParam& node) {
    visit_all(v, node.attrs);
    v.visit_ident(node.ident);
    v.visit_type(node.ty);
    visit_opt(v, node.default_);
}

void descend(VisitMut& v, BoundLifetimes& node) { visit_all(v, node.lifetimes); }

void descend(VisitMut& v, TypeParamBound& node) { dispatch(v, node.kind); }

void descend(VisitMut& v, TraitBound& node) {
    // The `for<'a>` binder comes before the path, so a visitor tracking lifetime scopes meets the
    // declaration of 'a before its uses.
    visit_opt(v, node.lifetimes);
    v.visit_path(node.path);
}

void descend(VisitMut& v, PreciseCapture& node) {
    // Each element is itself a choice, not a node wrapping one, so it is dispatched directly and
    // no hook is called for the parameter as a whole.
    for (size_t i = 0; i < node.params.size(); ++i) dispatch(v, node.params[i]);
}

void descend(VisitMut& v, WhereClause& node) { visit_all(v, node.predicates); }

void descend(VisitMut& v, WherePredicate& node) { dispatch(v, node.kind); }

void descend(VisitMut& v, PredicateLifetime& node) {
    v.visit_lifetime(node.lifetime);
    visit_all(v, node.bounds);
}

void descend(VisitMut& v, PredicateType& node) {
    visit_opt(v, node.lifetimes);
    v.visit_type(node.bounded_ty);
    visit_all(v, node.bounds);
}

// ---- types

void descend(VisitMut& v, Type& node) { dispatch(v, node.kind); }

void descend(VisitMut& v, TypePath& node) {
    visit_opt(v, node.qself);
    v.visit_path(node.path);
}

void descend(VisitMut& v, TypeReference& node) {
    visit_opt(v, node.lifetime);
    v.visit_type(node.elem);
}

void descend(VisitMut& v, TypePtr& node) { v.visit_type(node.elem); }

void descend(VisitMut& v, TypeSlice& node) { v.visit_type(node.elem); }

void descend(VisitMut& v, TypeArray& node) {
    v.visit_type(node.elem);
    // In `[T; N]`, T is walked as a type, but N sits in an expression, where the default descent
    // stops. A visitor that needs N must handle it in its expression hook.
    v.visit_expr(node.len);
}

void descend(VisitMut& v, TypeTuple& node) { visit_all(v, node.elems); }

void descend(VisitMut& v, TypeParen& node) { v.visit_type(node.elem); }

void descend(VisitMut&, TypeNever&) {}

void descend(VisitMut&, TypeInfer&) {}

void descend(VisitMut& v, TypeBareFn& node) {
    visit_opt(v, node.lifetimes);
    visit_all(v, node.inputs);
    visit_opt(v, node.variadic);
    v.visit_return_type(node.output);
}

void descend(VisitMut& v, BareFnArg& node) {
    visit_all(v, node.attrs);
    if (node.name) v.visit_ident(node.name->first);
    v.visit_type(node.ty);
}

void descend(VisitMut& v, BareVariadic& node) {
    visit_all(v, node.attrs);
    if (node.name) v.visit_ident(node.name->first);
}

void descend(VisitMut& v, TypeTraitObject& node) { visit_all(v, node.bounds); }

void descend(VisitMut& v, TypeImplTrait& node) { visit_all(v, node.bounds); }

void descend(VisitMut& v, TypeMacro& node) { v.visit_macro(node.mac); }

// The inner type goes back through visit_type, so one grouped type calls that hook twice, once for
// the wrapper and once for its content.
void descend(VisitMut& v, TypeGroup& node) { v.visit_type(node.elem); }

// The hook for the return type runs even when none is written; the type inside is then absent and
// skipped.
void descend(VisitMut& v, ReturnType& node) { visit_opt(v, node.ty); }

// ---- patterns

void descend(VisitMut& v, Pat& node) { dispatch(v, node.kind); }

void descend(VisitMut& v, PatIdent& node) {
    v.visit_ident(node.ident);
    if (node.subpat) v.visit_pat(node.subpat->second);
}

void descend(VisitMut&, PatWild&) {}

void descend(VisitMut& v, PatLit& node) { v.visit_expr(node.expr); }

// Shares the hook of path expressions, so overriding visit_expr_path also affects paths in
// patterns.
void descend(VisitMut& v, PatPath& node) { v.visit_expr_path(node.path); }

void descend(VisitMut& v, PatRange& node) {
    visit_opt(v, node.start);
    // Either end may be missing, as in `..=9`, where just the end is visited.
    visit_opt(v, node.end);
}

void descend(VisitMut& v, PatReference& node) { v.visit_pat(node.pat); }

void descend(VisitMut&, PatRest&) {}

void descend(VisitMut& v, PatSlice& node) { visit_all(v, node.elems); }

void descend(VisitMut& v, PatStruct& node) {
    visit_opt(v, node.qself);
    v.visit_path(node.path);
    visit_all(v, node.fields);
    if (node.rest) visit_all(v, node.rest->attrs);
}

void descend(VisitMut& v, FieldPat& node) {
    visit_all(v, node.attrs);
    // In `S { x: y }` the member x is visited before the pattern y. Shorthand `S { x }` has no
    // member, so x is reached through the pattern alone.
    if (node.member) v.visit_member(node.member->first);
    v.visit_pat(node.pat);
}

void descend(VisitMut& v, PatTuple& node) { visit_all(v, node.elems); }

void descend(VisitMut& v, PatTupleStruct& node) {
    visit_opt(v, node.qself);
    v.visit_path(node.path);
    visit_all(v, node.elems);
}

void descend(VisitMut& v, PatParen& node) { v.visit_pat(node.pat); }

void descend(VisitMut& v, PatOr& node) { visit_all(v, node.cases); }

void descend(VisitMut& v, PatMacro& node) { v.visit_macro(node.mac); }

void descend(VisitMut& v, PatGroup& node) { v.visit_pat(node.pat); }

void descend(VisitMut& v, PatBox& node) { v.visit_pat(node.pat); }

// ---- expressions and blocks: tokens, not entered

void descend(VisitMut&, Expr&) {}

void descend(VisitMut& v, ExprPath& node) {
    visit_opt(v, node.qself);
    v.visit_path(node.path);
}

// Statements are not walked, so by default a function body yields nothing but its inner
// attributes.
void descend(VisitMut& v, Block& node) { visit_all(v, node.inner_attrs); }

// ---- signatures, traits, impl blocks

// The where-clause is written after the return type, so it is visited last.
void descend(VisitMut& v, Signature& node) {
    // For `fn f<T>(x: T) -> U where T: Clone` the order is f, the parameter T, the argument, U,
    // then the predicate.
    v.visit_ident(node.ident);
    visit_generic_params(v, node.generics);
    visit_all(v, node.inputs);
    visit_opt(v, node.variadic);
    v.visit_return_type(node.output);
    visit_where(v, node.generics);
}

void descend(VisitMut& v, FnArg& node) { dispatch(v, node.kind); }

void descend(VisitMut& v, Receiver& node) {
    visit_all(v, node.attrs);
    // `&'a self` has a lifetime and `self: Box<Self>` a type; plain `self` has neither and calls
    // no hook for them.
    visit_opt(v, node.lifetime);
    visit_opt(v, node.ty);
}

void descend(VisitMut& v, PatType& node) {
    visit_all(v, node.attrs);
    v.visit_pat(node.pat);
    v.visit_type(node.ty);
}

void descend(VisitMut& v, Variadic& node) {
    visit_all(v, node.attrs);
    if (node.pat) v.visit_pat(node.pat->first);
}

void descend(VisitMut& v, TraitItem& node) { dispatch(v, node.kind); }

void descend(VisitMut& v, TraitItemFn& node) {
    visit_all(v, node.attrs);
    v.visit_signature(node.sig);
    // A method declared without a default body ends after its signature.
    visit_opt(v, node.default_);
}

void descend(VisitMut& v, ImplItem& node) { dispatch(v, node.kind); }

void descend(VisitMut& v, ImplItemFn& node) {
    visit_all(v, node.attrs);
    v.visit_signature(node.sig);
    v.visit_block(node.block);
}

void descend(VisitMut& v, ItemTrait& node) {
    visit_all(v, node.attrs);
    v.visit_ident(node.ident);
    visit_generic_params(v, node.generics);
    visit_all(v, node.supertraits);
    visit_where(v, node.generics);
    visit_all(v, node.inner_attrs);
    visit_all(v, node.items);
}

void descend(VisitMut& v, ItemImpl& node) {
    visit_all(v, node.attrs);
    visit_generic_params(v, node.generics);
    // An inherent impl has no trait and goes straight to the self type. For `impl<T> Tr for S<T>`
    // the order is T, Tr, S<T>.
    if (node.trait_) v.visit_path(node.trait_->path);
    v.visit_type(node.self_ty);
    visit_where(v, node.generics);
    visit_all(v, node.inner_attrs);
    // The indexed walk means that items a hook appends to this impl block are visited in the same
    // pass.
    visit_all(v, node.items);
}

}  // namespace pinlift::syntax
