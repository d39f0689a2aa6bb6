// Plain-text rendering of tokens, for diagnostics, tests and the command line.
#pragma once

#include <string>

#include "tokens/token.hpp"

namespace pinlift::tok {

// Tokens separated by one space except where punctuation is joint.
std::string to_string(const TokenStream& ts);

}  // namespace pinlift::tok
