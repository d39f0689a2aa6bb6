// The macro entry: arguments, item, printing, and the conversion of errors to compile_error!.
#pragma once

#include "tokens/result.hpp"
#include "tokens/token.hpp"

namespace pinlift {

// One expansion, with the error kept as a value (the command-line tool reports it itself).
// `invoked_as` is the path the attribute was written with, which a method with a macro attribute
// is rewritten through again (see deferred.hpp); empty, the helper is `::pinlift::__method`.
// Arguments that begin with deferred.hpp's marker ask for that rewrite of one method.
Result<tok::TokenStream> expand_attribute(const tok::TokenStream& args, const tok::TokenStream& item,
                                          const tok::TokenStream& invoked_as = {});

// The expansion function: the rewritten item, or compile_error! invocations in its place.
tok::TokenStream pinlift(const tok::TokenStream& args, const tok::TokenStream& item,
                         const tok::TokenStream& invoked_as = {});

// The expansion function of the helper attribute a method with a macro attribute carries (see
// deferred.hpp): the rewritten method, or compile_error! invocations in its place.
tok::TokenStream pinlift_method(const tok::TokenStream& args, const tok::TokenStream& method);

// Test hook: the next expansion fails its first internal check, as a broken invariant would, so a
// test can show what a user sees then. Nothing in the macro calls it.
void force_internal_failure_for_testing();

// `::core::compile_error! { "..." }` for every message, in order.
tok::TokenStream to_compile_error(const MacroError& error);

}  // namespace pinlift
