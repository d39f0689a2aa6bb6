// Builders of the small nodes a rewriting adds, and the brackets of a parameter list it grows.
#include "syntax/build.hpp"

#include <utility>

namespace pinlift::syntax {

// Builds small syntax nodes from characters, names and spans; operators, lifetimes, separators and
// angle brackets all get their punctuation from make_punct. The `+` and `,` separators are made
// without a span, so they fall back to the call site, while other marks take the caller's span.
Punct make_punct(char ch, Span span, tok::Spacing spacing) { return Punct{ch, spacing, span}; }

Op make_op(Str text, Span span) {
    Op op;
    for (size_t i = 0; i < text.size(); ++i) {
        // For `->`, `-` is pushed Joint and `>` Alone; empty text skips the loop and gives an Op
        // without puncts.
        const bool last = i + 1 == text.size();
        op.puncts.push_back(make_punct(text[i], span, last ? tok::Spacing::Alone : tok::Spacing::Joint));
    }
    return op;
}

Lifetime make_lifetime(tok::Text name, Span span) {
    return Lifetime{make_punct('\'', span, tok::Spacing::Joint), Ident{name, false, span}};
}

GenericParam make_lifetime_param(Lifetime lifetime) {
    LifetimeParam param;
    param.lifetime = std::move(lifetime);
    return GenericParam{std::move(param)};
}

Pat make_pat_ident(Opt<Ident> mut_kw, Ident name) {
    PatIdent pat;
    pat.mut_kw = std::move(mut_kw);
    pat.ident = std::move(name);
    return Pat{std::move(pat)};
}

WherePredicate make_lifetime_predicate(Lifetime lifetime, Lifetime bound, Span colon) {
    PredicateLifetime predicate;
    predicate.lifetime = std::move(lifetime);
    predicate.colon = make_punct(':', colon);
    predicate.bounds.push(std::move(bound), make_punct('+'));
    return WherePredicate{std::move(predicate)};
}

WhereClause make_where_clause(Span span) {
    WhereClause clause;
    clause.where_kw = Ident{"where", false, span};
    return clause;
}

// Brackets already present keep their spans: `brackets` is used just for a side that is missing,
// as when the list had none.
void Generics::push(GenericParam param, Span brackets) {
    if (!lt) lt = make_punct('<', brackets);
    if (!gt) gt = make_punct('>', brackets);
    params.push(std::move(param), make_punct(','));
}

}  // namespace pinlift::syntax
