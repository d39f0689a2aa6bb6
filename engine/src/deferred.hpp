// Methods that carry another macro's attribute: left as written for that macro to read, with a
// helper attribute after it that rewrites the method once the macro has run.
#pragma once

#include "expand.hpp"
#include "syntax/ast.hpp"
#include "tokens/result.hpp"

namespace pinlift {

// Whether `attrs` hold one the compiler does not act on itself: a macro's, which expands after
// `#[pinlift]` and would otherwise read the rewritten signature.
bool has_macro_attribute(const List<syntax::Attribute>& attrs);

// What the helper attribute of a method of `item` carries, or nothing when no `async fn` of it
// has a macro attribute: `?Send` for a local item, then the item's head as a body-less item (its
// lint expectations, generics, self type or supertraits; in an impl, the names of its
// `type X = impl ..` members).
tok::TokenStream deferral_args(syntax::ItemTrait& item, bool is_local);
tok::TokenStream deferral_args(syntax::ItemImpl& item, bool is_local, const List<tok::Text>& impl_trait_types);

// The first argument by which the attribute, written as the item's was, asks for the rewrite of
// one method: `#[pinlift(__method ARGS)]`, `#[pl::pinlift(__method ARGS)]`.
inline constexpr Str kMethodMarker = "__method";

// Whether the method with `attrs` is left for its helper attribute to rewrite: it has a macro
// attribute and the item's expansion defers such methods. Appends the helper attribute after
// all of `attrs` if so, at the call site: the item's own attribute again, by the path it was
// written with, with kMethodMarker and ARGS; where that path is not known,
// `#[::pinlift::__method(ARGS)]`.
bool defer_rewrite(Context context, List<syntax::Attribute>& attrs);

// The helper attribute's expansion: `method`, as the attributes before it left it, rewritten
// as a member of the item its arguments describe.
Result<tok::TokenStream> expand_method(const tok::TokenStream& args, const tok::TokenStream& method);

}  // namespace pinlift
