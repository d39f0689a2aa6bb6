// Auto-trait bounds on `Self` that a default method's receiver calls for, and the supertrait test.
#pragma once

#include <string_view>

#include "syntax/ast.hpp"

namespace pinlift {

enum class InferredBound { Send, Sync };

// "Send" or "Sync".
std::string_view as_str(InferredBound bound);

// Appends `::core::marker::Send` or `::core::marker::Sync`, every token at the call site.
void print(InferredBound bound, tok::TokenStream& out);

// Whether the identifier's text is exactly the bound's name.
bool operator==(const tok::Ident& ident, InferredBound bound);

// Whether the supertrait list names `bound` itself: as a plain one-segment path without
// arguments, or as `std::marker::X` / `core::marker::X` (leading `::` and arguments ignored).
// Text only; no name resolution.
bool has_bound(const syntax::Bounds& supertraits, InferredBound bound);

}  // namespace pinlift
