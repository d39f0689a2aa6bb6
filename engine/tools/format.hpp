// A small token formatter for the command line: readable Rust text from a token stream.
#pragma once

#include <string>

#include "tokens/token.hpp"

namespace pinlift::tools {

// Line breaks and indentation after `{`, `;`, `}` and attributes, spaces by spacing.
std::string format_tokens(const tok::TokenStream& stream);

}  // namespace pinlift::tools
