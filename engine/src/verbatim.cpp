// Reading and printing a function without a body: `ATTRS VIS default? SIGNATURE ;`.
#include "verbatim.hpp"

#include "syntax/parse.hpp"
#include "syntax/print.hpp"

namespace pinlift {

// Each part is taken from the same parser, so these steps must keep the order of the grammar; a
// part read early would meet the tokens of its neighbour.
Result<VerbatimFn> parse_verbatim_fn(syntax::Parser& input) {
    VerbatimFn fn;
    PL_TRY(fn.attributes, syntax::parse_outer_attributes(input));
    PL_TRY(fn.visibility, syntax::parse_visibility(input));
    // A missing `default` is no error: the field stays empty and the signature is read next.
    fn.default_keyword = input.parse_optional_keyword("default");
    PL_TRY(fn.signature, syntax::parse_signature(input));
    PL_TRY(fn.semicolon, input.parse_punct(';'));
    return fn;
}

void print(const VerbatimFn& node, tok::TokenStream& out) {
    syntax::print(node.attributes, out);
    syntax::print(node.visibility, out);
    if (node.default_keyword) out.push_back(*node.default_keyword);
    syntax::print(node.signature, out);
    out.push_back(node.semicolon);
}

}  // namespace pinlift
