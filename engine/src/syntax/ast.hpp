// The typed Rust syntax tree: every node keeps the tokens that printing needs, spans included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "syntax/kinds.hpp"
#include "tokens/opt.hpp"
#include "tokens/token.hpp"

namespace pinlift::syntax {

using tok::Ident;
using tok::Literal;
using tok::Punct;
using tok::Span;
using tok::TokenStream;
using tok::TokenTree;

// The characters of one operator, held inline: Rust's longest are three (`..=`, `<<=`, `...`), so
// paths, arrows and ranges copy their operators as plain bytes and never allocate for them.
class OpChars {
public:
    static constexpr size_t kCapacity = 3;

    OpChars() = default;
    OpChars(std::initializer_list<Punct> chars) {
        for (const Punct& c : chars) push_back(c);
    }
    // Precondition: size() < kCapacity.
    void push_back(const Punct& c) {
        PL_INVARIANT(size_ < kCapacity);
        chars_[size_++] = c;
    }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Punct& operator[](size_t i) const { return chars_[i]; }
    Punct& operator[](size_t i) { return chars_[i]; }
    const Punct& front() const { return chars_[0]; }
    const Punct* begin() const { return chars_; }
    const Punct* end() const { return chars_ + size_; }
    Punct* begin() { return chars_; }
    Punct* end() { return chars_ + size_; }

private:
    Punct chars_[kCapacity];
    uint8_t size_ = 0;
};

// A run of punctuation characters read as one operator (`::`, `->`, `..=`, `+=`), each character
// with its own spacing and span.
struct Op {
    OpChars puncts;
    bool is(Str s) const {
        if (s.size() != puncts.size()) return false;
        for (size_t i = 0; i < s.size(); ++i) {
            if (puncts[i].ch != s[i]) return false;
        }
        return true;
    }
    Span span() const { return puncts.empty() ? Span::call_site() : puncts.front().span; }
};

// The delimiters of a group: what printing needs to rebuild it around the printed contents.
struct Delim {
    tok::Delimiter kind = tok::Delimiter::Parenthesis;
    Span span;  // whole group
    Span open;  // opening delimiter
};

// A separated list; each entry owns the separator that follows it, if any.
template <class T, class P = Punct>
struct Punctuated {
    struct Pair {
        T value;
        Opt<P> sep;
    };
    List<Pair> pairs;

    bool empty() const { return pairs.empty(); }
    size_t size() const { return pairs.size(); }
    T& operator[](size_t i) { return pairs[i].value; }
    const T& operator[](size_t i) const { return pairs[i].value; }
    bool trailing_sep() const { return !pairs.empty() && pairs.back().sep.has_value(); }

    // Appends `value`; the entry before it gets `sep` unless it already ends in a separator.
    void push(T value, P sep) {
        if (!pairs.empty() && !pairs.back().sep) pairs.back().sep = std::move(sep);
        pairs.push_back(Pair{std::move(value), none});
    }
};

// --------------------------------------------------------------------------------------------
// Forward declarations of every node, and the node families

struct TypeParamBound;
struct GenericParam;
struct WherePredicate;
struct Type;
struct GenericArgument;
struct Member;
struct Expr;
struct Block;
struct Pat;
struct FnArg;
struct TraitItem;
struct ImplItem;
struct Lifetime;
struct AngleBracketedArgs;
struct ReturnType;
struct ParenthesizedArgs;
struct PathSegment;
struct Path;
struct QSelf;
struct Attribute;
struct Visibility;
struct Macro;
struct LifetimeParam;
struct BoundLifetimes;
struct TraitBound;
struct PreciseCapture;
struct TypeParam;
struct ConstParam;
struct PredicateLifetime;
struct PredicateType;
struct WhereClause;
struct Generics;
struct TypePath;
struct Abi;
struct BareFnArg;
struct BareVariadic;
struct TypeArray;
struct TypeBareFn;
struct TypeGroup;
struct TypeImplTrait;
struct TypeInfer;
struct TypeMacro;
struct TypeNever;
struct TypeParen;
struct TypePtr;
struct TypeReference;
struct TypeSlice;
struct TypeTraitObject;
struct TypeTuple;
struct AssocType;
struct AssocConst;
struct Constraint;
struct ExprPath;
struct PatIdent;
struct PatLit;
struct PatMacro;
struct PatOr;
struct PatParen;
struct PatPath;
struct PatRange;
struct PatReference;
struct PatRest;
struct PatSlice;
struct FieldPat;
struct PatRestField;
struct PatStruct;
struct PatTuple;
struct PatTupleStruct;
struct PatWild;
struct PatGroup;
struct PatBox;
struct Receiver;
struct PatType;
struct Variadic;
struct Signature;
struct TraitItemFn;
struct ImplItemFn;
struct ItemTrait;
struct ImplTrait;
struct ItemImpl;

PINLIFT_NODE_KINDS(PathArgs, AngleBracketedArgs, ParenthesizedArgs);  // empty: no arguments

// An entry of `use<'a, T>`: a lifetime or a type parameter name.
PINLIFT_NODE_KINDS(CapturedParam, Lifetime, Ident);

PINLIFT_NODE_KINDS(TypeParamBoundKind, TraitBound, Lifetime, PreciseCapture);
struct TypeParamBound {
    TypeParamBoundKind kind;
};

PINLIFT_NODE_KINDS(GenericParamKind, LifetimeParam, TypeParam, ConstParam);
struct GenericParam {
    GenericParamKind kind;
};

PINLIFT_NODE_KINDS(WherePredicateKind, PredicateLifetime, PredicateType);
struct WherePredicate {
    WherePredicateKind kind;
};

PINLIFT_NODE_KINDS(TypeKind, TypePath, TypeReference, TypePtr, TypeSlice, TypeArray, TypeTuple, TypeParen, TypeNever,
                   TypeInfer, TypeBareFn, TypeTraitObject, TypeImplTrait, TypeMacro, TypeGroup);
struct Type {
    TypeKind kind;
};

PINLIFT_NODE_KINDS(GenericArgumentKind, Lifetime, Type, Expr, AssocType, AssocConst, Constraint);
struct GenericArgument {
    // A const argument is a block, a literal or a negated literal; a bare name is kept as a type.
    GenericArgumentKind kind;
};

// A field of a struct expression or pattern: a name or a tuple index. A tuple index holds the
// literal as written; `x.0.1` reaches the parser as one literal `0.1`, kept whole.
PINLIFT_NODE_KINDS(MemberKind, Ident, Literal);
struct Member {
    MemberKind kind;
};

PINLIFT_NODE_KINDS(PatKind, PatIdent, PatWild, PatLit, PatPath, PatRange, PatReference, PatRest, PatSlice, PatStruct,
                   PatTuple, PatTupleStruct, PatParen, PatOr, PatMacro, PatGroup, PatBox);
struct Pat {
    PatKind kind;
};

// An expression the rewriting never restructures, kept as the tokens it was written with: an
// array length, a const argument or default, a constant's value, a literal or a range bound in a
// pattern.
struct Expr {
    TokenStream tokens;
};

PINLIFT_NODE_KINDS(FnArgKind, Receiver, PatType);
struct FnArg {
    FnArgKind kind;
};

// A member is a tree only when it is a function, the one kind the rewriting reads; constants,
// types and macro invocations are kept as the token runs they span, as is a member that is
// written with what its kind does not take (a visibility on a trait's constant).
PINLIFT_NODE_KINDS(TraitItemKind, TraitItemFn, TokenStream);
struct TraitItem {
    TraitItemKind kind;
    // The invisible groups of an `$i:item` forwarded by macro_rules, outermost first: one for
    // each macro that forwarded it.
    List<Delim> groups{};
    bool unread = false;  // kept as its tokens because it does not read: code being typed
};

// As a trait's, and so is a function without a body, which the grammar accepts and the tree does
// not represent.
PINLIFT_NODE_KINDS(ImplItemKind, ImplItemFn, TokenStream);
struct ImplItem {
    ImplItemKind kind;
    // The invisible groups of an `$i:item` forwarded by macro_rules, outermost first: one for
    // each macro that forwarded it.
    List<Delim> groups{};
    bool unread = false;  // kept as its tokens because it does not read: code being typed
    // NAME when the member is `type NAME = impl ..;` (the rewriting looks for `Self::NAME` in
    // return types); empty for any other member.
    tok::Text impl_trait_alias{};
};

// --------------------------------------------------------------------------------------------
// Lifetimes, paths, attributes, visibility

struct Lifetime {
    Punct apostrophe;    // joint with the identifier
    Ident ident;         // without the apostrophe; `_` for `'_`, `static` for `'static`
    Opt<Delim> group{};  // the invisible group of a `$lt:lifetime` forwarded by macro_rules
};

// `<` GenericArgument,* `>`, with the optional turbofish `::` in front.
struct AngleBracketedArgs {
    Opt<Op> colon2;
    Punct lt;
    Punctuated<GenericArgument> args;
    Punct gt;
};

struct ReturnType {
    Opt<Op> arrow;  // absent: no return type written
    Opt<Type> ty;   // present exactly when arrow is
};

// `Fn(A, B) -> C`, or the `(..)` of return-type notation (`T::method(..): Send`).
struct ParenthesizedArgs {
    Delim paren;
    Punctuated<Type> inputs;
    ReturnType output;
    Opt<Op> dots{};  // `..`: return-type notation, no inputs and no output
};

struct PathSegment {
    Ident ident;
    PathArgs args;
};

struct Path {
    Opt<Op> leading_colon;
    Punctuated<PathSegment, Op> segments;  // separators are `::`
    Opt<Delim> group{};                    // the invisible group of a `$p:path` (or a `$t:ty`) around the whole path
};

// `<Ty as Trait>` in front of a qualified path; the path that follows it starts with its `::`
// (held as that path's leading_colon).
struct QSelf {
    Punct lt;
    Type ty;
    Opt<Ident> as_kw;
    Opt<Path> trait_path;  // present exactly when as_kw is
    Punct gt;
};

// `#[path ...]` or `#![path ...]`. `rest` is whatever follows the path inside the brackets
// (`= "doc"`, a delimited group, or nothing).
struct Attribute {
    Punct pound;
    Opt<Punct> bang;  // inner attribute
    Delim bracket;
    Path path;
    TokenStream rest;
    Opt<Delim> meta{};  // the invisible group of a `$m:meta` around path and rest
};

// Empty, `pub`, or `pub(...)` with the restriction kept as its group.
struct Visibility {
    Opt<Ident> pub_kw;
    Opt<TokenTree> restriction;  // the parenthesised group after `pub`
    Opt<Delim> group{};          // the invisible group of a `$v:vis`, which may be empty
    bool is_inherited() const { return !pub_kw.has_value(); }
};

// `name!(...)`, `name![...]`, `name!{...}`: the tokens are never parsed.
struct Macro {
    Path path;
    Punct bang;
    Delim delim;
    TokenStream tokens;
};

// --------------------------------------------------------------------------------------------
// Generics and bounds

struct LifetimeParam {
    List<Attribute> attrs;
    Lifetime lifetime;
    Opt<Punct> colon;
    Punctuated<Lifetime> bounds;  // separators are `+`
};

// `for<'a, 'b>`
struct BoundLifetimes {
    Ident for_kw;
    Punct lt;
    Punctuated<LifetimeParam> lifetimes;
    Punct gt;
};

struct TraitBound {
    Opt<Delim> paren;     // `(?Sized)`: the bound was written in parentheses
    Opt<Punct> question;  // `?Sized`
    Opt<BoundLifetimes> lifetimes;
    Path path;
};

struct PreciseCapture {
    Ident use_kw;
    Punct lt;
    Punctuated<CapturedParam> params;
    Punct gt;
};

using Bounds = Punctuated<TypeParamBound>;  // separators are `+`

struct TypeParam {
    List<Attribute> attrs;
    Ident ident;
    Opt<Punct> colon;
    Bounds bounds;
    Opt<Punct> eq;
    Opt<Type> default_;
};

struct ConstParam {
    List<Attribute> attrs;
    Ident const_kw;
    Ident ident;
    Punct colon;
    Type ty;
    Opt<Punct> eq;
    Opt<Expr> default_;
};

struct PredicateLifetime {
    Lifetime lifetime;
    Punct colon;
    Punctuated<Lifetime> bounds;  // separators are `+`
};

struct PredicateType {
    Opt<BoundLifetimes> lifetimes;
    Type bounded_ty;
    Punct colon;
    Bounds bounds;
};

struct WhereClause {
    Ident where_kw;
    Punctuated<WherePredicate> predicates;
};

// The `<...>` of an item or method, and its where-clause (printed where the item puts it).
struct Generics {
    Opt<Punct> lt;
    Punctuated<GenericParam> params;
    Opt<Punct> gt;
    Opt<WhereClause> where_clause;

    // Appends `param` after a `,` at the call site, as Punctuated::push does; a list without
    // brackets gains `<` and `>` at `brackets`, so one with parameters always has its own.
    void push(GenericParam param, Span brackets);
};

// --------------------------------------------------------------------------------------------
// Types

struct TypePath {
    Opt<QSelf> qself;
    Path path;
};

struct Abi {
    Ident extern_kw;
    Opt<Literal> name;
};

struct BareFnArg {
    List<Attribute> attrs;
    Opt<std::pair<Ident, Punct>> name;  // `name:` or `_:`
    Type ty;
};

struct BareVariadic {
    List<Attribute> attrs;
    Opt<std::pair<Ident, Punct>> name;
    Op dots;  // `...`
    Opt<Punct> comma;
};

struct TypeArray {
    Delim bracket;
    Type elem;
    Punct semi;
    Expr len;
};
struct TypeBareFn {
    Opt<BoundLifetimes> lifetimes;
    Opt<Ident> unsafe_kw;
    Opt<Abi> abi;
    Ident fn_kw;
    Delim paren;
    Punctuated<BareFnArg> inputs;
    Opt<BareVariadic> variadic;
    ReturnType output;
};
struct TypeGroup {  // a type inside an invisible group
    Delim delim;
    Type elem;
};
struct TypeImplTrait {
    Ident impl_kw;
    Bounds bounds;
};
struct TypeInfer {
    Ident underscore;
};
struct TypeMacro {
    Macro mac;
};
struct TypeNever {
    Punct bang;
};
struct TypeParen {
    Delim paren;
    Type elem;
};
struct TypePtr {
    Punct star;
    Opt<Ident> const_kw;
    Opt<Ident> mut_kw;
    Type elem;
};
struct TypeReference {
    Punct and_;
    Opt<Lifetime> lifetime;
    Opt<Ident> mut_kw;
    Type elem;
};
struct TypeSlice {
    Delim bracket;
    Type elem;
};
struct TypeTraitObject {
    Opt<Ident> dyn_kw;  // absent for a bare trait object
    Bounds bounds;
};
struct TypeTuple {
    Delim paren;
    Punctuated<Type> elems;
};

// `Type`, `'a`, a const argument, `Item = Type`, `N = 3`, `Item: Bound`.
struct AssocType {
    Ident ident;
    Opt<AngleBracketedArgs> generics;
    Punct eq;
    Type ty;
};
struct AssocConst {
    Ident ident;
    Opt<AngleBracketedArgs> generics;
    Punct eq;
    Expr value;
};
struct Constraint {
    Ident ident;
    Opt<AngleBracketedArgs> generics;
    Punct colon;
    Bounds bounds;
    Opt<TokenTree> return_notation{};  // the `(..)` of `method(..): Send`
};

// --------------------------------------------------------------------------------------------
// Patterns

// A path used as an expression or as a pattern (`Self::new`, `None`, `<T as Tr>::X`).
struct ExprPath {
    Opt<QSelf> qself;
    Path path;
};

struct PatIdent {
    Opt<Ident> ref_kw;
    Opt<Ident> mut_kw;
    Ident ident;
    Opt<std::pair<Punct, Pat>> subpat;  // `@ pat`
};
struct PatLit {  // a literal, a negated literal, or a const block
    Expr expr;
};
struct PatMacro {
    Macro mac;
};
struct PatOr {
    Opt<Punct> leading_vert;
    Punctuated<Pat> cases;  // separators are `|`
};
struct PatParen {
    Delim paren;
    Pat pat;
};
struct PatPath {
    ExprPath path;
};
struct PatRange {
    Opt<Expr> start;
    Op limits;  // `..`, `..=` or `...`
    Opt<Expr> end;
};
struct PatReference {
    Punct and_;
    Opt<Ident> mut_kw;
    Pat pat;
};
struct PatRest {
    Op dot2;
};
struct PatSlice {
    Delim bracket;
    Punctuated<Pat> elems;
};
struct FieldPat {
    List<Attribute> attrs;
    Opt<std::pair<Member, Punct>> member;  // absent for the shorthand `x`, `ref mut x`
    Pat pat;
};
struct PatRestField {  // `..` closing a struct pattern, with its attributes
    List<Attribute> attrs;
    Op dot2;
};
struct PatStruct {
    Opt<QSelf> qself;
    Path path;
    Delim brace;
    Punctuated<FieldPat> fields;
    Opt<PatRestField> rest;
};
struct PatTuple {
    Delim paren;
    Punctuated<Pat> elems;
};
struct PatTupleStruct {
    Opt<QSelf> qself;
    Path path;
    Delim paren;
    Punctuated<Pat> elems;
};
struct PatWild {
    Ident underscore;
};
struct PatGroup {  // a pattern inside an invisible group
    Delim delim;
    Pat pat;
};
struct PatBox {  // `box pat`
    Ident box_kw;
    Pat pat;
};

// --------------------------------------------------------------------------------------------
// Signatures, traits and impl blocks

// A function body: its braces, its inner attributes, and its statements as the tokens they were
// written with (syntax/body.hpp walks them).
struct Block {
    Delim brace;
    List<Attribute> inner_attrs;
    TokenStream stmts;
    Opt<Delim> group{};  // the invisible group of a `$b:block` forwarded by macro_rules
};

struct Receiver {
    List<Attribute> attrs;
    Opt<Punct> and_;  // short reference form `&self`, `&'a mut self`
    Opt<Lifetime> lifetime;
    Opt<Ident> mut_kw;
    Ident self_kw;
    Opt<Punct> colon;  // `self: Type`
    Opt<Type> ty;      // present exactly when colon is
};

struct PatType {  // a typed argument `pat: Type`
    List<Attribute> attrs;
    Pat pat;
    Punct colon;
    Type ty;
};

struct Variadic {
    List<Attribute> attrs;
    Opt<std::pair<Pat, Punct>> pat;  // `args: ...`
    Op dots;
    Opt<Punct> comma;
};

struct Signature {
    Opt<Ident> const_kw;
    Opt<Ident> async_kw;
    Opt<Ident> unsafe_kw;
    Opt<Abi> abi;
    Ident fn_kw;
    Ident ident;
    Generics generics;  // its where-clause prints after the return type
    Delim paren;
    Punctuated<FnArg> inputs;
    Opt<Variadic> variadic;
    ReturnType output;
};

struct TraitItemFn {
    List<Attribute> attrs;
    // A trait function takes neither; the compiler says so, and until then the member is one
    // like any other (so a stray `pub` typed before the next member leaves it rewritten).
    Visibility vis;
    Opt<Ident> default_kw;
    Signature sig;
    Opt<Block> default_;
    Opt<Punct> semi;  // present exactly when there is no default body
};
struct ImplItemFn {
    List<Attribute> attrs;
    Visibility vis;
    Opt<Ident> default_kw;
    Signature sig;
    Block block;
};
struct ItemTrait {
    List<Attribute> attrs;
    Visibility vis;
    Opt<Ident> unsafe_kw;
    Opt<Ident> auto_kw;
    Ident trait_kw;
    Ident ident;
    Generics generics;  // its where-clause prints before the body
    Opt<Punct> colon;
    Bounds supertraits;
    Delim brace;
    List<Attribute> inner_attrs;
    List<TraitItem> items;
};

struct ImplTrait {  // `!Trait for` / `Trait for`
    Opt<Punct> bang;
    Path path;
    Ident for_kw;
};

struct ItemImpl {
    List<Attribute> attrs;
    Opt<Ident> default_kw;
    Opt<Ident> unsafe_kw;
    Ident impl_kw;
    Generics generics;  // its where-clause prints before the body
    Opt<ImplTrait> trait_;
    Type self_ty;
    Delim brace;
    List<Attribute> inner_attrs;
    List<ImplItem> items;
};

}  // namespace pinlift::syntax
