// Builders of the small nodes a rewriting adds: punctuation, lifetimes and their parameters,
// where-clauses.
#pragma once

#include <string>

#include "syntax/ast.hpp"

namespace pinlift::syntax {

Punct make_punct(char ch, Span span = Span::call_site(), tok::Spacing spacing = tok::Spacing::Alone);

// The lifetime `'name`, its apostrophe (joint, as the lexer makes it) and name at `span`.
Lifetime make_lifetime(std::string name, Span span);

// A lifetime parameter without attributes or bounds.
GenericParam make_lifetime_param(Lifetime lifetime);

// `where` at `span`, without predicates.
WhereClause make_where_clause(Span span);

}  // namespace pinlift::syntax
