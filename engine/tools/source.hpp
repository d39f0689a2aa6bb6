// Source files for the command line: reading them and writing located diagnostics.
#pragma once

#include <string>

#include "tokens/lexer.hpp"

namespace pinlift::tools {

struct SourceFile {
    std::string name;  // as given, `<stdin>` for `-`
    tok::SourceMap map;
};

// A file read and lexed: its tokens, or in `error` the lines that say why there are none.
struct LoadedSource {
    SourceFile file;
    tok::TokenStream tokens;
    std::string error;  // empty when `tokens` holds the file's tokens
};

// Reads and lexes `path` (`-` for standard input).
LoadedSource load_source(const std::string& path);

// `NAME:LINE:COL` for `span`; the call site resolves to `call_site`.
std::string location(const SourceFile& file, tok::Span span, tok::Span call_site = tok::Span::call_site());

// `NAME:LINE:COL: error: MESSAGE` for every message of `error`, one per line.
std::string describe(const SourceFile& file, const MacroError& error, tok::Span call_site = tok::Span::call_site());

}  // namespace pinlift::tools
