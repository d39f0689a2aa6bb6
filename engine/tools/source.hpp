// Source files for the command line: reading them and writing located diagnostics.
#pragma once

#include <optional>
#include <string>

#include "tokens/lexer.hpp"

namespace pinlift::tools {

struct SourceFile {
    std::string name;  // as given, `<stdin>` for `-`
    tok::SourceMap map;
};

// Reads `path` (`-` for standard input); nothing when it cannot be read.
std::optional<std::string> read_source(const std::string& path);

// `NAME:LINE:COL` for `span`; the call site resolves to `call_site`.
std::string location(const SourceFile& file, tok::Span span, tok::Span call_site = tok::Span::call_site());

// `NAME:LINE:COL: error: MESSAGE` for every message of `error`, one per line.
std::string describe(const SourceFile& file, const MacroError& error,
                     tok::Span call_site = tok::Span::call_site());

}  // namespace pinlift::tools
