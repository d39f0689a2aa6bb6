// Reading and lexing sources, and locating spans in them.
#include "source.hpp"

#include <cstdio>
#include <optional>
#include <utility>

namespace pinlift::tools {

namespace {

// Reads `path` (`-` for standard input); nothing when it cannot be read.
std::optional<std::string> read_source(const std::string& path) {
    const bool is_stdin = path == "-";
    std::FILE* f = is_stdin ? stdin : std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    if (!is_stdin) std::fclose(f);
    if (failed) return std::nullopt;
    return text;
}

}  // namespace

LoadedSource load_source(const std::string& path) {
    LoadedSource loaded{SourceFile{path == "-" ? "<stdin>" : path, {}}, {}, {}};
    std::optional<std::string> text = read_source(path);
    if (!text) {
        loaded.error = loaded.file.name + ": error: cannot read file\n";
        return loaded;
    }
    Result<tok::TokenStream> tokens = tok::lex(*text, loaded.file.map);
    if (!tokens.ok()) {
        loaded.error = describe(loaded.file, tokens.error());
        return loaded;
    }
    loaded.tokens = std::move(tokens).value();
    return loaded;
}

std::string location(const SourceFile& file, tok::Span span, tok::Span call_site) {
    if (span.is_call_site_location()) span = call_site;
    const tok::SourceMap::LineCol at = file.map.start_of(span);
    return file.name + ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

std::string describe(const SourceFile& file, const MacroError& error, tok::Span call_site) {
    std::string out;
    for (const Message& m : error.messages) {
        out += location(file, m.start, call_site) + ": error: " + m.text + "\n";
    }
    return out;
}

}  // namespace pinlift::tools
