// A small token formatter for the command line: readable Rust text from a token stream.
#pragma once

#include <string>

#include "tokens/token.hpp"

namespace pinlift::tok {
struct SourceMap;
}

namespace pinlift::tools {

// Line breaks and indentation after `{`, `;`, `}` and attributes, spaces by spacing. With the
// map of the text the tokens were lexed from, doc comments from that text print as written.
std::string format_tokens(const tok::TokenStream& stream, const tok::SourceMap* source = nullptr);

}  // namespace pinlift::tools
