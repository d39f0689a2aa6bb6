// Reading and lexing sources, and locating spans in them.
#include "source.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace pinlift::tools {

namespace {

// The text of `path` (`-` for standard input), or why it cannot be read.
struct ReadText {
    std::string text;
    std::string failure;  // the system's reason; empty when `text` is the whole file
};

ReadText read_source(const std::string& path) {
    const bool is_stdin = path == "-";
    errno = 0;
    std::FILE* f = is_stdin ? stdin : std::fopen(path.c_str(), "rb");
    if (!f) return {{}, std::strerror(errno)};
    ReadText read;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) read.text.append(buffer, n);
    // A directory opens but cannot be read; errno says so.
    if (std::ferror(f)) read.failure = errno ? std::strerror(errno) : "read error";
    if (!is_stdin) std::fclose(f);
    return read;
}

}  // namespace

LoadedSource load_source(const std::string& path) {
    LoadedSource loaded{SourceFile{path == "-" ? "<stdin>" : path, {}}, {}, {}};
    const ReadText read = read_source(path);
    if (!read.failure.empty()) {
        loaded.error = loaded.file.name + ": error: cannot read the file: " + read.failure + "\n";
        return loaded;
    }
    Result<tok::TokenStream> tokens = tok::lex(read.text, loaded.file.map);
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
        out += location(file, m.start, call_site) + ": error: " + std::string(m.text.view()) + "\n";
    }
    return out;
}

}  // namespace pinlift::tools
