// The printer: syntax-tree nodes back to tokens, stored tokens kept, groups rebuilt around them.
#include "syntax/print.hpp"

#include "syntax/parser.hpp"

namespace pinlift::syntax {

// Inside this file every token and node prints through `put`: one function template, specialised
// for each kind, beside overloads for the generic forms (optionals, lists, separated lists,
// pairs). A call then weighs those few templates, not one overload per node kind, which made the
// printer the dearest source for the compiler to read. A kind with a public `print` is put by it.
template <class Node>
static void put(const Node& node, TokenStream& out);
// An optional, list, separated list or pair matches both the plain template and its own overload
// here; the overload wins because it is more specialised.
template <class T>
static void put(const Opt<T>& node, TokenStream& out);
template <class T>
static void put(const List<T>& nodes, TokenStream& out);
template <class T, class P>
static void put(const Punctuated<T, P>& list, TokenStream& out);
template <class A, class B>
static void put(const std::pair<A, B>& node, TokenStream& out);
// Takes a family, a value holding one of several node kinds, and puts whichever it holds.
template <class Family>
static void put_kind(const Family& node, TokenStream& out);

// A specialisation has to be declared before the first use that would instantiate the template, so
// the kinds are announced ahead of the bodies. The plain template has no body, so a kind without a
// specialisation fails to build instead of printing something wrong.
template <>
void put(const Ident& node, TokenStream& out);
template <>
void put(const Punct& node, TokenStream& out);
template <>
void put(const Literal& node, TokenStream& out);
template <>
void put(const Op& node, TokenStream& out);
template <>
void put(const TokenStream& node, TokenStream& out);

template <>
void put(const PathSegment& node, TokenStream& out);
template <>
void put(const ParenthesizedArgs& node, TokenStream& out);
template <>
void put(const AssocType& node, TokenStream& out);
template <>
void put(const AssocConst& node, TokenStream& out);
template <>
void put(const Constraint& node, TokenStream& out);
template <>
void put(const LifetimeParam& node, TokenStream& out);
template <>
void put(const TypeParam& node, TokenStream& out);
template <>
void put(const ConstParam& node, TokenStream& out);
template <>
void put(const PredicateLifetime& node, TokenStream& out);
template <>
void put(const PredicateType& node, TokenStream& out);
template <>
void put(const TraitBound& node, TokenStream& out);
template <>
void put(const CapturedParam& node, TokenStream& out);
template <>
void put(const PreciseCapture& node, TokenStream& out);

template <>
void put(const TypePath& node, TokenStream& out);
template <>
void put(const TypeReference& node, TokenStream& out);
template <>
void put(const TypePtr& node, TokenStream& out);
template <>
void put(const TypeSlice& node, TokenStream& out);
template <>
void put(const TypeArray& node, TokenStream& out);
template <>
void put(const TypeTuple& node, TokenStream& out);
template <>
void put(const TypeParen& node, TokenStream& out);
template <>
void put(const TypeNever& node, TokenStream& out);
template <>
void put(const TypeInfer& node, TokenStream& out);
template <>
void put(const Abi& node, TokenStream& out);
template <>
void put(const BareFnArg& node, TokenStream& out);
template <>
void put(const BareVariadic& node, TokenStream& out);
template <>
void put(const TypeBareFn& node, TokenStream& out);
template <>
void put(const TypeTraitObject& node, TokenStream& out);
template <>
void put(const TypeImplTrait& node, TokenStream& out);
template <>
void put(const TypeMacro& node, TokenStream& out);
template <>
void put(const TypeGroup& node, TokenStream& out);

template <>
void put(const Member& node, TokenStream& out);
template <>
void put(const ExprPath& node, TokenStream& out);
template <>
void put(const PatIdent& node, TokenStream& out);
template <>
void put(const PatWild& node, TokenStream& out);
template <>
void put(const PatLit& node, TokenStream& out);
template <>
void put(const PatPath& node, TokenStream& out);
template <>
void put(const PatRange& node, TokenStream& out);
template <>
void put(const PatReference& node, TokenStream& out);
template <>
void put(const PatRest& node, TokenStream& out);
template <>
void put(const PatSlice& node, TokenStream& out);
template <>
void put(const FieldPat& node, TokenStream& out);
template <>
void put(const PatRestField& node, TokenStream& out);
template <>
void put(const PatStruct& node, TokenStream& out);
template <>
void put(const PatTuple& node, TokenStream& out);
template <>
void put(const PatTupleStruct& node, TokenStream& out);
template <>
void put(const PatParen& node, TokenStream& out);
template <>
void put(const PatOr& node, TokenStream& out);
template <>
void put(const PatMacro& node, TokenStream& out);
template <>
void put(const PatGroup& node, TokenStream& out);
template <>
void put(const PatBox& node, TokenStream& out);

template <>
void put(const Receiver& node, TokenStream& out);
template <>
void put(const PatType& node, TokenStream& out);
template <>
void put(const Variadic& node, TokenStream& out);
template <>
void put(const TraitItemFn& node, TokenStream& out);
template <>
void put(const ImplItemFn& node, TokenStream& out);
template <>
void put(const ImplTrait& node, TokenStream& out);

// The kinds printed outside this file.
template <>
PL_INLINE void put(const Lifetime& node, TokenStream& out) {
    // Forwarding to `print` lets the generic helpers handle these kinds inside optionals and
    // lists. The matching `print` must put the node's parts and not the node itself, or the two
    // would call each other without end.
    print(node, out);
}
template <>
PL_INLINE void put(const Attribute& node, TokenStream& out) {
    print(node, out);
}
template <>
PL_INLINE void put(const Visibility& node, TokenStream& out) {
    print(node, out);
}
template <>
PL_INLINE void put(const Path& node, TokenStream& out) {
    print(node, out);
}
template <>
PL_INLINE void put(const AngleBracketedArgs& node, TokenStream& out) {
    print(node, out);
}
template <>
PL_INLINE void put(const GenericArgument& node, TokenStream& out) {
    print(node, out);
}
template <>
PL_INLINE void put(const Macro& node, TokenStream& out) {
    print(node, out);
}
template <>
PL_INLINE void put(const Generics& node, TokenStream& out) {
    print(node, out);
}
template <>
PL_INLINE void put(const GenericParam& node, TokenStream& out) {
    print(node, out);
}
template <>
PL_INLINE void put(const WhereClause& node, TokenStream& out) {
    print(node, out);
}
template <>
PL_INLINE void put(const WherePredicate& node, TokenStream& out) {
    print(node, out);
}
template <>
PL_INLINE void put(const BoundLifetimes& node, TokenStream& out) {
    print(node, out);
}
template <>
PL_INLINE void put(const TypeParamBound& node, TokenStream& out) {
    print(node, out);
}
template <>
PL_INLINE void put(const Type& node, TokenStream& out) {
    // Types recurse through here: print(Type) puts the kind it holds, and a kind such as TypeSlice
    // puts its element type in turn. The call depth therefore follows the nesting of the type.
    print(node, out);
}
template <>
PL_INLINE void put(const ReturnType& node, TokenStream& out) {
    print(node, out);
}
template <>
PL_INLINE void put(const Pat& node, TokenStream& out) {
    print(node, out);
}
template <>
PL_INLINE void put(const Expr& node, TokenStream& out) {
    print(node, out);
}
template <>
PL_INLINE void put(const Block& node, TokenStream& out) {
    print(node, out);
}
template <>
PL_INLINE void put(const FnArg& node, TokenStream& out) {
    print(node, out);
}
template <>
PL_INLINE void put(const Signature& node, TokenStream& out) {
    print(node, out);
}
template <>
PL_INLINE void put(const TraitItem& node, TokenStream& out) {
    print(node, out);
}
template <>
PL_INLINE void put(const ImplItem& node, TokenStream& out) {
    print(node, out);
}

// ---------------------------------------------------------------------------------------------
// Generic helpers

template <class T>
static void put(const Opt<T>& node, TokenStream& out) {
    // An absent part prints nothing, so the printers below put optional fields without testing
    // them first.
    if (node) put(*node, out);
}

// The kind a family holds; an empty family prints nothing.
template <class Family>
static void put_kind(const Family& node, TokenStream& out) {
    // The lambda is generic, so `put` is chosen by the static type of the kind that visit passes
    // in.
    node.visit([&out](const auto& kind) { put(kind, out); });
}

template <class A, class B>
static void put(const std::pair<A, B>& node, TokenStream& out) {
    // Serves parts stored together, such as a fn pointer parameter's name and colon.
    put(node.first, out);
    put(node.second, out);
}

template <class T>
static void put(const List<T>& nodes, TokenStream& out) {
    // Adds nothing between the nodes; lists that need separators are held as Punctuated.
    for (const T& node : nodes) put(node, out);
}

template <class T, class P>
static void put(const Punctuated<T, P>& list, TokenStream& out) {
    // Separators are printed as stored and none is made up. `A, B` is the pair A with a comma,
    // then B with none; whoever appends C must first give B a comma, or B and C come out side by
    // side.
    for (const auto& pair : list.pairs) {
        put(pair.value, out);
        put(pair.sep, out);
    }
}

// The body lives in this source, so other sources can link only with the lists instantiated by
// name further down.
template <class T, class P>
void print(const Punctuated<T, P>& list, TokenStream& out) {
    put(list, out);
}

// Where a node's tokens go: into `out`, or, when the node arrived in the invisible group of a
// macro_rules fragment, into that group's contents, which close() then puts into `out`. A class
// rather than a template taking the printing as a lambda: one instance of the code serves every
// node kind.
class InGroup {
public:
    // Keeps references to both arguments, so the node and `out` must outlive this object.
    InGroup(const Opt<Delim>& group, TokenStream& out) : group_(group), out_(out) {}
    // Picks the target stream once; the printers hold the reference until close().
    TokenStream& tokens() { return group_ ? contents_ : out_; }
    void close() {
        // Must be called exactly once, after the last token. There is no destructor to do it, so a
        // grouped node without close() would lose its tokens, and a second call would push another
        // group made from moved-out contents. Without a group it does nothing, as the tokens
        // already went to `out`.
        if (group_) out_.push_back(make_group(*group_, std::move(contents_)));
    }

private:
    const Opt<Delim>& group_;
    TokenStream& out_;
    TokenStream contents_;
};

// ---------------------------------------------------------------------------------------------
// Tokens

template <>
void put(const Ident& node, TokenStream& out) {
    out.push_back(TokenTree(node));
}
template <>
void put(const Punct& node, TokenStream& out) {
    out.push_back(TokenTree(node));
}
template <>
void put(const Literal& node, TokenStream& out) {
    out.push_back(TokenTree(node));
}
template <>
void put(const Op& node, TokenStream& out) {
    // Each character keeps its own spacing, which is what lets peek_op recognise `::` or `->`
    // again when the output is parsed.
    for (const Punct& c : node.puncts) put(c, out);
}
template <>
void put(const TokenStream& node, TokenStream& out) {
    out.insert(out.end(), node.begin(), node.end());
}

// ---------------------------------------------------------------------------------------------
// Lifetimes, paths, attributes, visibility, macros

void print(const Lifetime& node, TokenStream& out) {
    // A lifetime that parse_lifetime took from an invisible group goes back into one, so it still
    // counts as one token tree instead of two.
    InGroup in_group(node.group, out);
    TokenStream& in = in_group.tokens();
    put(node.apostrophe, in);
    put(node.ident, in);
    in_group.close();
}

void print(const Attribute& node, TokenStream& out) {
    put(node.pound, out);
    put(node.bang, out);
    TokenStream in;
    // Two levels nest here: the path and the rest go into the optional invisible group, and that
    // group or the bare tokens go into `in`, the contents of the brackets.
    InGroup meta_group(node.meta, in);
    TokenStream& meta = meta_group.tokens();
    put(node.path, meta);
    put(node.rest, meta);
    // Has to run before `in` is moved into the bracket group, or the grouped tokens would miss it.
    meta_group.close();
    out.push_back(make_group(node.bracket, std::move(in)));
}

void print(const List<Attribute>& attrs, TokenStream& out) {
    for (const Attribute& attr : attrs) put(attr, out);
}

void print(const Visibility& node, TokenStream& out) {
    InGroup in_group(node.group, out);
    TokenStream& in = in_group.tokens();
    put(node.pub_kw, in);
    // The restriction, as in `pub(crate)`, is stored as one finished token tree, so it is pushed
    // directly; `put` has no form for a TokenTree.
    if (node.restriction) in.push_back(*node.restriction);
    in_group.close();
}

template <>
void put(const PathSegment& node, TokenStream& out) {
    put(node.ident, out);
    // The arguments are one family, so at most one of these two tests succeeds; a plain segment
    // prints just its identifier.
    if (const auto* angle = node.args.get_if<AngleBracketedArgs>()) put(*angle, out);
    if (const auto* paren = node.args.get_if<ParenthesizedArgs>()) put(*paren, out);
}

template <>
void put(const ParenthesizedArgs& node, TokenStream& out) {
    TokenStream in;
    put(node.inputs, in);
    put(node.dots, in);
    // In `Fn(A, B) -> C` only the inputs belong inside the parentheses; the output follows the
    // group.
    out.push_back(make_group(node.paren, std::move(in)));
    put(node.output, out);
}

void print(const Path& node, TokenStream& out) {
    // Wraps just the path. A path type with a qualified self prints that part outside this group.
    InGroup in_group(node.group, out);
    TokenStream& in = in_group.tokens();
    put(node.leading_colon, in);
    put(node.segments, in);
    in_group.close();
}

// Prints `<T as Trait>` and then `path`. No `::` is added after the `>`, so the path itself has to
// bring it.
void print(const Opt<QSelf>& qself, const Path& path, TokenStream& out) {
    if (qself) {
        put(qself->lt, out);
        put(qself->ty, out);
        put(qself->as_kw, out);
        put(qself->trait_path, out);
        put(qself->gt, out);
    }
    put(path, out);
}

void print(const AngleBracketedArgs& node, TokenStream& out) {
    // Present for the turbofish form `::<T>`; without it the list starts at `<`.
    put(node.colon2, out);
    put(node.lt, out);
    put(node.args, out);
    put(node.gt, out);
}

template <>
void put(const AssocType& node, TokenStream& out) {
    put(node.ident, out);
    put(node.generics, out);
    // `Item = T`: the equals sign belongs to this kind, while Constraint uses a colon and bounds.
    put(node.eq, out);
    put(node.ty, out);
}

template <>
void put(const AssocConst& node, TokenStream& out) {
    put(node.ident, out);
    put(node.generics, out);
    put(node.eq, out);
    put(node.value, out);
}

template <>
void put(const Constraint& node, TokenStream& out) {
    put(node.ident, out);
    put(node.generics, out);
    // Also a finished token tree, pushed as it stands between the name and the colon.
    if (node.return_notation) out.push_back(*node.return_notation);
    put(node.colon, out);
    put(node.bounds, out);
}

void print(const GenericArgument& node, TokenStream& out) { put_kind(node.kind, out); }

void print(const Macro& node, TokenStream& out) {
    put(node.path, out);
    put(node.bang, out);
    TokenStream in;
    // A macro's input is kept as unparsed tokens. They are copied because the node is const and
    // the group needs contents of its own.
    put(node.tokens, in);
    out.push_back(make_group(node.delim, std::move(in)));
}

// ---------------------------------------------------------------------------------------------
// Generics and bounds

template <>
void put(const LifetimeParam& node, TokenStream& out) {
    put(node.attrs, out);
    put(node.lifetime, out);
    // The colon and the bounds are put separately: a rewriter that removes all bounds should
    // consider the colon too, which prints on its own if it stays.
    put(node.colon, out);
    put(node.bounds, out);
}

template <>
void put(const TypeParam& node, TokenStream& out) {
    put(node.attrs, out);
    put(node.ident, out);
    put(node.colon, out);
    put(node.bounds, out);
    // The same holds for the default: the equals sign and the default are separate fields, so they
    // have to be set or cleared together.
    put(node.eq, out);
    put(node.default_, out);
}

template <>
void put(const ConstParam& node, TokenStream& out) {
    put(node.attrs, out);
    // The order is fixed by `const N: usize = 3`; the type follows the colon directly, with no
    // bounds.
    put(node.const_kw, out);
    put(node.ident, out);
    put(node.colon, out);
    put(node.ty, out);
    put(node.eq, out);
    put(node.default_, out);
}

static bool is_lifetime_param(const GenericParam& param) { return param.kind.is<LifetimeParam>(); }

// Rust wants lifetimes before type and const parameters, and a rewriter may have pushed a
// lifetime after them: print the lifetimes first, each with its own separator, then the rest.
void print(const Generics& node, TokenStream& out) {
    // Covers only the angle brackets and what they hold. The where clause is stored in Generics
    // too, but each caller prints it at the place its item needs.
    put(node.lt, out);
    bool lifetime_printed = false;
    bool last_lifetime_has_sep = false;
    bool others_follow = false;
    for (const auto& pair : node.params.pairs) {
        if (!is_lifetime_param(pair.value)) {
            // Noted wherever the parameter stands, before or after the lifetimes, because the
            // second loop prints it after them in either case.
            others_follow = true;
            continue;
        }
        put(pair.value, out);
        put(pair.sep, out);
        lifetime_printed = true;
        // Overwritten by each lifetime: only the last one printed meets the first of the other
        // parameters.
        last_lifetime_has_sep = pair.sep.has_value();
    }
    // For T with a comma followed by 'a without one, the first loop prints `'a`, this adds `,`,
    // and the second loop prints `T,`. The result is `<'a, T,>`, where the trailing comma is valid
    // Rust. For `<'a, T>` the stored comma already separates them and nothing is added.
    if (lifetime_printed && !last_lifetime_has_sep && others_follow) {
        // No stored comma exists for this place, so the new one takes the call site as its span.
        out.push_back(TokenTree(Punct{',', tok::Spacing::Alone, Span::call_site()}));
    }
    for (const auto& pair : node.params.pairs) {
        // Together with the first loop this prints every parameter once, each group in its stored
        // order.
        if (is_lifetime_param(pair.value)) continue;
        put(pair.value, out);
        put(pair.sep, out);
    }
    put(node.gt, out);
}

void print(const GenericParam& node, TokenStream& out) { put_kind(node.kind, out); }

void print(const WhereClause& node, TokenStream& out) {
    // A clause without predicates still prints its `where`, which Rust accepts.
    put(node.where_kw, out);
    put(node.predicates, out);
}

void print(const Opt<WhereClause>& node, TokenStream& out) {
    if (node) put(*node, out);
}

template <>
void put(const PredicateLifetime& node, TokenStream& out) {
    put(node.lifetime, out);
    put(node.colon, out);
    put(node.bounds, out);
}

template <>
void put(const PredicateType& node, TokenStream& out) {
    // The binder of `for<'a> T: Trait<'a>` stands before the type and covers the whole predicate,
    // unlike the one inside a TraitBound.
    put(node.lifetimes, out);
    put(node.bounded_ty, out);
    put(node.colon, out);
    put(node.bounds, out);
}

void print(const WherePredicate& node, TokenStream& out) { put_kind(node.kind, out); }

void print(const BoundLifetimes& node, TokenStream& out) {
    put(node.for_kw, out);
    put(node.lt, out);
    put(node.lifetimes, out);
    put(node.gt, out);
}

// Shared by the bare and the parenthesised form, so both print `?`, binder and path in the same
// order.
static void print_trait_bound_body(const TraitBound& node, TokenStream& out) {
    put(node.question, out);
    put(node.lifetimes, out);
    put(node.path, out);
}

template <>
void put(const TraitBound& node, TokenStream& out) {
    if (!node.paren) {
        print_trait_bound_body(node, out);
        return;
    }
    // For `(?Sized)` the question mark and any binder go inside the parentheses, so the body is
    // gathered first and wrapped afterwards.
    TokenStream in;
    print_trait_bound_body(node, in);
    out.push_back(make_group(*node.paren, std::move(in)));
}

// An entry of `use<..>`, a family held as it is rather than as a node's kind.
template <>
void put(const CapturedParam& node, TokenStream& out) {
    put_kind(node, out);
}

template <>
void put(const PreciseCapture& node, TokenStream& out) {
    // Prints `use<'a, T>`; the parameters carry their own commas.
    put(node.use_kw, out);
    put(node.lt, out);
    put(node.params, out);
    put(node.gt, out);
}

void print(const TypeParamBound& node, TokenStream& out) { put_kind(node.kind, out); }

// The lists printed outside this file.
template void print(const Bounds& list, TokenStream& out);
// Any other element type that needs the public list printer from another source must get its own
// line here, or linking fails.
template void print(const Punctuated<Lifetime>& list, TokenStream& out);

// ---------------------------------------------------------------------------------------------
// Types

template <>
void put(const TypePath& node, TokenStream& out) {
    // An ordinary path type has no qualified self, and then only the path is printed.
    print(node.qself, node.path, out);
}

template <>
void put(const TypeReference& node, TokenStream& out) {
    put(node.and_, out);
    put(node.lifetime, out);
    put(node.mut_kw, out);
    // Adds no parentheses. parse_reference reads its element with Plus::Forbidden, so `&dyn A + B`
    // would be read back with only `A` under the reference. A rewriter that places several bounds
    // here has to wrap them in a TypeParen; the same goes for the element of a TypePtr.
    put(node.elem, out);
}

template <>
void put(const TypePtr& node, TokenStream& out) {
    put(node.star, out);
    // parse_pointer sets exactly one of the two keywords and rejects a pointer with neither. A
    // node built by hand must keep to that, since both are put without a check.
    put(node.const_kw, out);
    put(node.mut_kw, out);
    put(node.elem, out);
}

template <>
void put(const TypeSlice& node, TokenStream& out) {
    // A group token owns its contents, so delimited kinds gather them in a stream of their own and
    // move it into the group at the end.
    TokenStream in;
    put(node.elem, in);
    out.push_back(make_group(node.bracket, std::move(in)));
}

template <>
void put(const TypeArray& node, TokenStream& out) {
    TokenStream in;
    put(node.elem, in);
    // The semicolon is all that tells `[T; N]` from the slice `[T]`.
    put(node.semi, in);
    put(node.len, in);
    out.push_back(make_group(node.bracket, std::move(in)));
}

template <>
void put(const TypeTuple& node, TokenStream& out) {
    TokenStream in;
    // The comma of a one-element tuple is that element's stored separator: `(T,)` reads back as a
    // tuple, `(T)` as a TypeParen. A rewriter that cuts a tuple down to one element must keep the
    // comma. An empty list gives `()`.
    put(node.elems, in);
    out.push_back(make_group(node.paren, std::move(in)));
}

template <>
void put(const TypeParen& node, TokenStream& out) {
    // Printed even where the parentheses look redundant, since they may be holding a list of
    // bounds together, as in `&(dyn A + B)`.
    TokenStream in;
    put(node.elem, in);
    out.push_back(make_group(node.paren, std::move(in)));
}

template <>
void put(const TypeNever& node, TokenStream& out) {
    put(node.bang, out);
}
template <>
void put(const TypeInfer& node, TokenStream& out) {
    put(node.underscore, out);
}

template <>
void put(const Abi& node, TokenStream& out) {
    put(node.extern_kw, out);
    // Absent for a plain `extern fn`, where no ABI string was written.
    put(node.name, out);
}

template <>
void put(const BareFnArg& node, TokenStream& out) {
    put(node.attrs, out);
    // The name is stored with its colon, so a named parameter prints `x: T` and an unnamed one
    // just `T`.
    put(node.name, out);
    put(node.ty, out);
}

template <>
void put(const BareVariadic& node, TokenStream& out) {
    put(node.attrs, out);
    put(node.name, out);
    put(node.dots, out);
    // A comma after `...` is kept here because the variadic is not an entry of the parameter list.
    put(node.comma, out);
}

template <>
void put(const TypeBareFn& node, TokenStream& out) {
    put(node.lifetimes, out);
    put(node.unsafe_kw, out);
    put(node.abi, out);
    put(node.fn_kw, out);
    TokenStream in;
    put(node.inputs, in);
    // In `fn(u8, ...)` the comma before the dots is the separator of the last input. The parser
    // reaches the dots only after such a comma or at the start; a node built by hand has to supply
    // it.
    put(node.variadic, in);
    out.push_back(make_group(node.paren, std::move(in)));
    put(node.output, out);
}

template <>
void put(const TypeTraitObject& node, TokenStream& out) {
    // Absent for a bare trait object such as `Trait + Send`, which parse_bare_trait_object builds
    // without a keyword.
    put(node.dyn_kw, out);
    put(node.bounds, out);
}

template <>
void put(const TypeImplTrait& node, TokenStream& out) {
    put(node.impl_kw, out);
    put(node.bounds, out);
}

template <>
void put(const TypeMacro& node, TokenStream& out) {
    put(node.mac, out);
}

template <>
void put(const TypeGroup& node, TokenStream& out) {
    // The invisible group has to survive printing: it keeps a fragment such as `dyn A + B` in one
    // piece when the macro wrote `&$t`, where loose tokens would be read back differently.
    TokenStream in;
    put(node.elem, in);
    out.push_back(make_group(node.delim, std::move(in)));
}

void print(const Type& node, TokenStream& out) { put_kind(node.kind, out); }

void print(const ReturnType& node, TokenStream& out) {
    // Without an arrow the type is left unset by parse_return_type, so a function with no return
    // type prints nothing here.
    put(node.arrow, out);
    put(node.ty, out);
}

// ---------------------------------------------------------------------------------------------
// Patterns

// A tuple index is the literal as stored: `x.0.1` keeps `0.1` as one literal.
template <>
void put(const Member& node, TokenStream& out) {
    put_kind(node.kind, out);
}

template <>
void put(const ExprPath& node, TokenStream& out) {
    print(node.qself, node.path, out);
}

template <>
void put(const PatIdent& node, TokenStream& out) {
    // The order is that of `ref mut x @ p`; keywords and subpattern drop out when absent.
    put(node.ref_kw, out);
    put(node.mut_kw, out);
    put(node.ident, out);
    put(node.subpat, out);
}

template <>
void put(const PatWild& node, TokenStream& out) {
    put(node.underscore, out);
}
template <>
void put(const PatLit& node, TokenStream& out) {
    put(node.expr, out);
}
template <>
void put(const PatPath& node, TokenStream& out) {
    put(node.path, out);
}

template <>
void put(const PatRange& node, TokenStream& out) {
    put(node.start, out);
    // The limits hold the operator as written, so `1..=5` and `1..5` differ only in this part.
    put(node.limits, out);
    put(node.end, out);
}

template <>
void put(const PatReference& node, TokenStream& out) {
    // As with TypeReference, no parentheses are added around the inner pattern; where they are
    // needed, it has to be a PatParen.
    put(node.and_, out);
    put(node.mut_kw, out);
    put(node.pat, out);
}

template <>
void put(const PatRest& node, TokenStream& out) {
    put(node.dot2, out);
}

template <>
void put(const PatSlice& node, TokenStream& out) {
    TokenStream in;
    put(node.elems, in);
    out.push_back(make_group(node.bracket, std::move(in)));
}

template <>
void put(const FieldPat& node, TokenStream& out) {
    put(node.attrs, out);
    // No colon is put separately here, so the one in `x: p` has to come with the stored parts.
    put(node.member, out);
    put(node.pat, out);
}

template <>
void put(const PatRestField& node, TokenStream& out) {
    put(node.attrs, out);
    put(node.dot2, out);
}

template <>
void put(const PatStruct& node, TokenStream& out) {
    print(node.qself, node.path, out);
    TokenStream in;
    put(node.fields, in);
    // The rest comes after the fields, as in `S { x, .. }`. The comma before `..` is the separator
    // of the last field, so that field must have one.
    put(node.rest, in);
    out.push_back(make_group(node.brace, std::move(in)));
}

template <>
void put(const PatTuple& node, TokenStream& out) {
    TokenStream in;
    // As with tuple types, the stored trailing comma tells `(p,)` from the parenthesised `(p)`.
    put(node.elems, in);
    out.push_back(make_group(node.paren, std::move(in)));
}

template <>
void put(const PatTupleStruct& node, TokenStream& out) {
    // The path stays outside the parentheses; only the element patterns go into the group.
    print(node.qself, node.path, out);
    TokenStream in;
    put(node.elems, in);
    out.push_back(make_group(node.paren, std::move(in)));
}

template <>
void put(const PatParen& node, TokenStream& out) {
    TokenStream in;
    put(node.pat, in);
    out.push_back(make_group(node.paren, std::move(in)));
}

template <>
void put(const PatOr& node, TokenStream& out) {
    // Rust allows a `|` before the first case. The ones between cases are the separators stored in
    // `cases`.
    put(node.leading_vert, out);
    put(node.cases, out);
}

template <>
void put(const PatMacro& node, TokenStream& out) {
    put(node.mac, out);
}

template <>
void put(const PatGroup& node, TokenStream& out) {
    // Keeps a pattern fragment in its invisible group for the same reason as TypeGroup: its tokens
    // stay one unit next to whatever surrounds them.
    TokenStream in;
    put(node.pat, in);
    out.push_back(make_group(node.delim, std::move(in)));
}

template <>
void put(const PatBox& node, TokenStream& out) {
    put(node.box_kw, out);
    put(node.pat, out);
}

void print(const Pat& node, TokenStream& out) { put_kind(node.kind, out); }

// ---------------------------------------------------------------------------------------------
// Expressions and blocks, kept as their tokens

void print(const Expr& node, TokenStream& out) { put(node.tokens, out); }

void print(const Block& node, TokenStream& out) {
    InGroup in_group(node.group, out);
    TokenStream& in = in_group.tokens();
    // Up to three streams take part: `body` collects the contents of the braces, the brace group
    // goes into `in`, and `in` is either `out` itself or the contents of the fragment's invisible
    // group.
    TokenStream body;
    // Inner attributes go first because Rust accepts `#![...]` only at the start of a block.
    put(node.inner_attrs, body);
    put(node.stmts, body);
    in.push_back(make_group(node.brace, std::move(body)));
    in_group.close();
}

// ---------------------------------------------------------------------------------------------
// Signatures

template <>
void put(const Receiver& node, TokenStream& out) {
    put(node.attrs, out);
    // One node covers both `&'a mut self` and `self: Box<Self>`. The parts before `self` belong to
    // the short form, the colon and type after it to the typed one.
    put(node.and_, out);
    put(node.lifetime, out);
    put(node.mut_kw, out);
    put(node.self_kw, out);
    put(node.colon, out);
    put(node.ty, out);
}

template <>
void put(const PatType& node, TokenStream& out) {
    put(node.attrs, out);
    put(node.pat, out);
    put(node.colon, out);
    put(node.ty, out);
}

void print(const FnArg& node, TokenStream& out) { put_kind(node.kind, out); }

template <>
void put(const Variadic& node, TokenStream& out) {
    put(node.attrs, out);
    put(node.pat, out);
    put(node.dots, out);
    put(node.comma, out);
}

void print(const Signature& node, TokenStream& out) {
    // Rust fixes the order of these qualifiers as const, async, unsafe, extern, fn; another order
    // would not parse.
    put(node.const_kw, out);
    put(node.async_kw, out);
    put(node.unsafe_kw, out);
    put(node.abi, out);
    put(node.fn_kw, out);
    put(node.ident, out);
    // Prints only the parameter list in angle brackets; the where clause waits until after the
    // return type.
    put(node.generics, out);
    TokenStream in;
    put(node.inputs, in);
    // Goes into the same parentheses as the inputs, after them. As in a fn pointer, the comma in
    // front of it is the last input's own separator.
    put(node.variadic, in);
    out.push_back(make_group(node.paren, std::move(in)));
    put(node.output, out);
    // Rust puts the where clause after the return type, so this has to be the last part of the
    // signature, directly before a body or semicolon.
    put(node.generics.where_clause, out);
}

// ---------------------------------------------------------------------------------------------
// Trait and impl members

template <>
void put(const TraitItemFn& node, TokenStream& out) {
    put(node.attrs, out);
    put(node.vis, out);
    put(node.default_kw, out);
    put(node.sig, out);
    // The default body and the semicolon are put independently. A rewriter that gives a bodiless
    // method a body has to remove its semicolon, or both are printed.
    put(node.default_, out);
    put(node.semi, out);
}

// A member inside the invisible groups it was forwarded in, from `level` inwards.
template <class Member>
static void print_member(const Member& node, size_t level, TokenStream& out) {
    // groups[0] is the outermost. With two groups, level 2 prints the member, level 1 wraps it in
    // groups[1] and level 0 wraps that in groups[0]; with none, the member goes straight to `out`.
    if (level == node.groups.size()) {
        put_kind(node.kind, out);
        return;
    }
    TokenStream in;
    print_member(node, level + 1, in);
    out.push_back(make_group(node.groups[level], std::move(in)));
}

void print(const TraitItem& node, TokenStream& out) { print_member(node, 0, out); }

template <>
void put(const ImplItemFn& node, TokenStream& out) {
    put(node.attrs, out);
    put(node.vis, out);
    put(node.default_kw, out);
    put(node.sig, out);
    // Unlike a trait method, which may end in a semicolon, this kind prints its block and has no
    // semicolon to put.
    put(node.block, out);
}

void print(const ImplItem& node, TokenStream& out) { print_member(node, 0, out); }

// ---------------------------------------------------------------------------------------------
// Trait definitions and impl blocks

void print(const ItemTrait& node, TokenStream& out) {
    put(node.attrs, out);
    put(node.vis, out);
    put(node.unsafe_kw, out);
    put(node.auto_kw, out);
    put(node.trait_kw, out);
    put(node.ident, out);
    put(node.generics, out);
    put(node.colon, out);
    put(node.supertraits, out);
    // Comes after the supertraits, as in `trait A<T>: B where T: C`, which is why printing the
    // generics leaves it out.
    put(node.generics.where_clause, out);
    TokenStream in;
    // Inner attributes must precede the items inside the braces.
    put(node.inner_attrs, in);
    put(node.items, in);
    out.push_back(make_group(node.brace, std::move(in)));
}

template <>
void put(const ImplTrait& node, TokenStream& out) {
    put(node.bang, out);
    put(node.path, out);
    // The `for` is stored with the trait, so an inherent impl without this part goes from the
    // generics straight to the self type.
    put(node.for_kw, out);
}

void print(const ItemImpl& node, TokenStream& out) {
    put(node.attrs, out);
    put(node.default_kw, out);
    put(node.unsafe_kw, out);
    put(node.impl_kw, out);
    put(node.generics, out);
    // For `impl<T> !Trait for S` this prints `!Trait for`, and the self type follows.
    put(node.trait_, out);
    put(node.self_ty, out);
    // The where clause follows the self type and stands before the braces.
    put(node.generics.where_clause, out);
    TokenStream in;
    put(node.inner_attrs, in);
    // Items are put one after another with no separators, each through print_member, so one
    // forwarded in invisible groups gets them back inside the braces.
    put(node.items, in);
    out.push_back(make_group(node.brace, std::move(in)));
}

}  // namespace pinlift::syntax
