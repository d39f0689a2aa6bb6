// Auto-trait bounds on `Self` that a default method's receiver calls for, and the supertrait test.
#pragma once

#include "syntax/ast.hpp"
#include "tokens/str.hpp"

namespace pinlift {

enum class InferredBound { Send, Sync };

// "Send" or "Sync": a string literal.
Str as_str(InferredBound bound);

// Whether the identifier's text is exactly the bound's name.
bool operator==(const tok::Ident& ident, InferredBound bound);

// Whether the supertrait list names `bound` itself: as a plain one-segment path without
// arguments, or as `std::marker::X` / `core::marker::X` (leading `::` and arguments ignored).
// Text only; no name resolution.
bool has_bound(const syntax::Bounds& supertraits, InferredBound bound);

// The bounds on `Self` that a method's future needs to be `Send`, by what it holds of `Self`
// through the receiver, `Sync` first; none when `is_local`. A future holding a shared reference
// to T needs T: Sync, one holding T itself or a unique reference to it needs T: Send, and
// `Arc<T>` needs both; `&`, `&mut`, `Box<..>` and `Pin<..>` are seen through. A method without
// receiver, and a receiver type built otherwise (`Rc<Self>`, `Arc<Self, A>`), asks for `Send`,
// or for `Sync` when the receiver's type is itself a shared reference.
List<InferredBound> inferred_bounds(const syntax::Signature& sig, bool is_local);

}  // namespace pinlift
