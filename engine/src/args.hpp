// The attribute's arguments: empty, or `?Send` for the local (non-Send) variant.
#pragma once

#include "syntax/parser.hpp"
#include "tokens/result.hpp"

namespace pinlift {

struct Args {
    bool is_local = false;
};

namespace kw {

// The identifier `Send`, matched case-sensitively.
struct Send {
    tok::Span span;
};

Result<Send> parse_send(syntax::Parser& input);

}  // namespace kw

// The steps of parse_args, in a namespace of their own so that their short names stay clear.
namespace args {

// The one message for every rejected argument stream, at the call site.
MacroError error();

// Reads the optional `?Send` and nothing else.
Result<Args> try_parse(syntax::Parser& input);

}  // namespace args

// The whole argument stream; anything but empty or `?Send` yields args::error().
Result<Args> parse_args(syntax::Parser& input);

}  // namespace pinlift
