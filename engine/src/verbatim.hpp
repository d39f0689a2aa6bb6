// Functions without a body in impl blocks, which the tree keeps as token runs.
#pragma once

#include "syntax/ast.hpp"
#include "syntax/parser.hpp"
#include "tokens/result.hpp"

namespace pinlift {

// `ATTRS VIS default? SIGNATURE ;`
struct VerbatimFn {
    List<syntax::Attribute> attributes;
    syntax::Visibility visibility;
    Opt<tok::Ident> default_keyword;
    syntax::Signature signature;
    tok::Punct semicolon;
};

// Reads one VerbatimFn; tokens after the `;` are left unread.
Result<VerbatimFn> parse_verbatim_fn(syntax::Parser& input);

// Attributes, visibility, `default`, the signature (where-clause after the return type), `;`.
void print(const VerbatimFn& node, tok::TokenStream& out);

}  // namespace pinlift
