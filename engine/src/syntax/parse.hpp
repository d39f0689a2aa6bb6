// Parse entry points, one per grammar fragment. Each category lives in its own parse_*.cpp.
#pragma once

#include <initializer_list>

#include "syntax/ast.hpp"
#include "syntax/parser.hpp"
#include "tokens/quote.hpp"
#include "tokens/str.hpp"

namespace pinlift::syntax {

// ---- parse_path.cpp: attributes, visibility, lifetimes, paths, generics, bounds

Result<List<Attribute>> parse_outer_attributes(Parser& p);
Result<List<Attribute>> parse_inner_attributes(Parser& p);  // `#![...]` at the front
Result<Attribute> parse_attribute(Parser& p);               // one outer or inner
Result<Visibility> parse_visibility(Parser& p);             // may be empty
// An invisible group holding just a visibility, perhaps none: a `$v:vis` n trees ahead.
bool peek_visibility_group(const Parser& p, size_t n = 0);

// Where a path stands decides how `<` after a segment reads: in expressions generic arguments
// need the turbofish `::<`; in types `<` opens them directly; a simple path (`use`, attributes,
// visibility) takes none. Segments may be `self`, `super`, `crate`, `Self`.
enum class PathStyle { Expr, Type, Simple };
Result<Path> parse_path(Parser& p, PathStyle style);
// `<T as Trait>::rest` or a plain path, for expression and type positions.
Result<std::pair<Opt<QSelf>, Path>> parse_qpath(Parser& p, PathStyle style);
Result<AngleBracketedArgs> parse_angle_bracketed_args(Parser& p);  // `::<...>` or `<...>`
Result<GenericArgument> parse_generic_argument(Parser& p);

Result<Generics> parse_generics(Parser& p);              // `<...>` if present, no where
Result<Opt<WhereClause>> parse_where_clause(Parser& p);  // `where ...` if present
Result<GenericParam> parse_generic_param(Parser& p);
Result<WherePredicate> parse_where_predicate(Parser& p);
Result<Opt<BoundLifetimes>> parse_bound_lifetimes(Parser& p);  // `for<...>` if present
Result<TypeParamBound> parse_bound(Parser& p);
// `+`-separated bounds; stops before a token that cannot start a bound.
Result<Bounds> parse_bounds(Parser& p);

// The first token of a path: an identifier, `::`, or a keyword segment (`self`, `super`,
// `crate`, `Self`). A qualified path's `<` is left to the expression and pattern grammars.
bool peek_path_start(const Parser& p);
// A `$p:path` in its invisible group, followed by a group with delimiter `next`: the path of a
// struct literal or of a struct or tuple-struct pattern.
bool peek_path_group_before(const Parser& p, tok::Delimiter next);
// `!` and a delimited group after a path: a macro invocation.
bool peek_macro_bang(const Parser& p);

// ---- parse_type.cpp

Result<Type> parse_type(Parser& p);
// A type where a following `+` does not extend it (`&dyn A + B` keeps `+ B` out, `as` casts).
Result<Type> parse_type_no_bounds(Parser& p);
Result<ReturnType> parse_return_type(Parser& p);  // `-> Type` if present

// ---- parse_pat.cpp

Result<Pat> parse_pat(Parser& p);             // with top-level alternatives `a | b`
Result<Pat> parse_pat_no_top_alt(Parser& p);  // a single alternative (function parameters)

// ---- parse_body.cpp: bodies and the expressions kept as tokens

// `{ ... }`, or a `$b:block` in its group: the inner attributes read, the statements kept.
Result<Block> parse_block(Parser& p);
// A block n trees ahead: braces, or an invisible group holding just braces (`$b:block`).
bool peek_block(const Parser& p, size_t n = 0);
// A const generic argument or a const parameter default: `{ ... }`, a literal, `-literal`.
Result<Expr> parse_const_arg(Parser& p);
// The value of a constant or static: the trees up to the next `;` at this level (an expression
// holds none outside its groups), at least one. A value cut short ends where a member's head
// begins: the member after a constant whose `;` is not typed yet is found, and another
// constant's value never runs on through the members after it.
Result<Expr> parse_value_expr(Parser& p);
// Everything left, at least one tree: an array length after its `;`.
Result<Expr> parse_rest_expr(Parser& p);

// ---- parse_item.cpp: signatures, trait definitions, impl blocks, nested items

Result<Signature> parse_signature(Parser& p);
Result<ItemTrait> parse_item_trait(Parser& p);
Result<ItemImpl> parse_item_impl(Parser& p);
// Whether an item (with its attributes and visibility) starts here, in statement position.
bool peek_nested_item(const Parser& p);
// An item in a body after its attributes, read for its extent only.
Status parse_nested_item(Parser& p);
Result<Macro> parse_macro_after_path(Parser& p, Path path);  // `!` and the group
// The head of a member or item: `pub`, `fn NAME` with its qualifiers, `const NAME`, `type NAME`.
// No expression holds one outside its groups.
bool peek_member_head(const Parser& p);
// `path!` followed by a delimited group: a macro invocation. Told by scanning tokens, as a
// macro's path takes no generic arguments.
bool peek_macro_call(const Parser& p);
// `macro name(..) { .. }` or `macro name { .. }` after its attributes and visibility.
bool peek_macro_definition(const Parser& p);
Status parse_macro_definition(Parser& p);  // for its extent only
// The same after a visibility: a `macro` definition in statement position.
bool peek_macro_definition_stmt(const Parser& p);
Status parse_macro_definition_stmt(Parser& p);

// Parses everything `p` reads as one fragment.
template <class T>
Result<T> parse_to_end(Parser p, Result<T> (*parse)(Parser&)) {
    Result<T> node = parse(p);
    if (!node.ok()) return node;
    Status end = p.expect_end();
    if (!end.ok()) return std::move(end).error();
    return node;
}

// Parses the whole of `tokens` as one fragment (the tokens of a member kept unparsed).
template <class T>
Result<T> parse_all(const TokenStream& tokens, Result<T> (*parse)(Parser&)) {
    return parse_to_end(Parser(tokens), parse);
}

// Far more levels than any template wraps around what it holds.
inline constexpr int kTemplateHeadroom = 64;

// Reads tokens a rewrite built, holes and all, as the node they spell: how every generated node
// is made. The `nodes` fill the holes (NodeHole) the tokens keep. What the tokens and holes hold
// parsed once already, perhaps just within the depth bound, and sits a few levels deeper now:
// the headroom keeps that from failing.
template <class T>
Result<T> parse_quote(const TokenStream& tokens, Result<T> (*parse)(Parser&),
                      std::initializer_list<NodeHole> nodes = {}) {
    Result<T> node = parse_to_end(Parser::with_holes(tokens, kTemplateHeadroom, nodes), parse);
    if (!node.ok()) return node;
    Status filled = expect_holes_taken(nodes);
    if (!filled.ok()) return std::move(filled).error();
    return node;
}

// A template expanded at `span`, `tokens` in its placeholders and `nodes` in its holes, read as
// the node it spells: `parse_template(t, span, {{"rest", rest}}, {{"ret", ret_type}}, parse_type)`.
template <class T>
Result<T> parse_template(const tok::Template& t, Span span, std::initializer_list<tok::Interp> tokens,
                         std::initializer_list<NodeHole> nodes, Result<T> (*parse)(Parser&)) {
    Str storage[4];
    return parse_quote(t.expand(span, tokens, hole_names(nodes, storage)), parse, nodes);
}

}  // namespace pinlift::syntax
