// Builders of the small nodes a rewriting adds: punctuation, lifetimes and their parameters,
// where-clauses.
#pragma once

#include "syntax/ast.hpp"
#include "tokens/str.hpp"

namespace pinlift::syntax {

Punct make_punct(char ch, Span span = Span::call_site(), tok::Spacing spacing = tok::Spacing::Alone);

// `->`, `::` and the like (at most three characters) at `span`: each character joint with the
// next, the last alone, as the lexer reads them.
Op make_op(Str text, Span span = Span::call_site());

// The lifetime `'name`, its apostrophe (joint, as the lexer makes it) and name at `span`.
Lifetime make_lifetime(tok::Text name, Span span);

// A lifetime parameter without attributes or bounds.
GenericParam make_lifetime_param(Lifetime lifetime);

// The pattern `mut NAME` (with `mut_kw`) or `NAME`.
Pat make_pat_ident(Opt<Ident> mut_kw, Ident name);

// The predicate `LIFETIME: BOUND`, its colon at `colon`.
WherePredicate make_lifetime_predicate(Lifetime lifetime, Lifetime bound, Span colon);

// `where` at `span`, without predicates.
WhereClause make_where_clause(Span span);

}  // namespace pinlift::syntax
