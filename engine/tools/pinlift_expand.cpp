// pinlift-expand: expands every #[pinlift] item of a Rust source file, or checks parse-print round trips.
#include <cstdio>
#include <string>
#include <vector>

#include "format.hpp"
#include "lib.hpp"
#include "roundtrip.hpp"
#include "source.hpp"
#include "walk.hpp"

namespace pinlift::tools {

namespace {

constexpr const char* kUsage =
    "usage: pinlift-expand FILE\n"
    "       pinlift-expand --roundtrip FILE...\n"
    "       pinlift-expand --help\n"
    "\n"
    "Expands every item of the Rust source FILE (`-` reads standard input) that carries\n"
    "#[pinlift], #[pinlift(?Send)] or #[pinlift::pinlift], at the top level and inside inline\n"
    "modules, and prints the whole file to standard output with the macro's output in place of\n"
    "those items.\n"
    "\n"
    "Exit status: 0 when every item expanded; 1 when FILE cannot be read or an item is\n"
    "rejected; 2 for a wrong command line (this text goes to standard error). Errors go to\n"
    "standard error as FILE:LINE:COL: error: MESSAGE (FILE: error: MESSAGE when FILE cannot\n"
    "be read); the macro's own messages point at the attribute's `#`.\n"
    "\n"
    "--roundtrip parses every trait definition and impl block of the files (top level, inline\n"
    "modules, function bodies) and requires printing it to give back the input tokens, spans\n"
    "included. It prints one line per failure and a summary line, and exits 1 on any failure.\n"
    "\n"
    "Built from the repository with CMake and a C++20 compiler:\n"
    "  cmake -S . -B build -G Ninja -DPINLIFT_TESTS=OFF && cmake --build build --target pinlift-expand\n";

bool is_pinlift_path(const syntax::Path& path) {
    const auto& segs = path.segments;
    auto is_name = [&](size_t i) {
        return segs[i].ident.text == "pinlift" && segs[i].args.empty();
    };
    if (segs.size() == 1) return is_name(0);
    return segs.size() == 2 && is_name(0) && is_name(1);
}

// The tokens between the attribute's parentheses; anything else after the path is handed on
// as it stands, so the argument parse rejects it.
tok::TokenStream attribute_args(const syntax::Attribute& attr) {
    if (attr.rest.size() == 1 && attr.rest[0].is_group(tok::Delimiter::Parenthesis)) return attr.rest[0].stream;
    return attr.rest;
}

class Expander {
public:
    explicit Expander(const SourceFile& file) : file_(file) {}

    const std::string& errors() const { return errors_; }

    // `stream` with every #[pinlift] item replaced by the macro's output.
    tok::TokenStream items(const tok::TokenStream& stream, tok::Span end_span) {
        tok::TokenStream out;
        Result<size_t> first = walk_items(stream, end_span, [&](const WalkedItem& item) {
            this->item(stream, item, out);
        });
        if (!first.ok()) {
            errors_ += describe(file_, first.error());
            return stream;
        }
        out.insert(out.begin(), stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(first.value()));
        return out;
    }

private:
    void item(const tok::TokenStream& stream, const WalkedItem& item, tok::TokenStream& out) {
        for (size_t i = 0; i < item.attrs.size(); ++i) {
            if (!item.attrs[i].bang && is_pinlift_path(item.attrs[i].path)) {
                invoke(stream, item, i, out);
                return;
            }
        }
        out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(item.start),
                   stream.begin() + static_cast<std::ptrdiff_t>(item.end));
        if (head_kind(stream, item.head(), item.end) == HeadKind::Mod && braced_body(out, out.size())) {
            tok::TokenTree& body = out.back();
            body.stream = items(body.stream, body.span);
        }
    }

    // Runs the macro for attribute `index` of `item`, the item without that attribute as input.
    void invoke(const tok::TokenStream& stream, const WalkedItem& item, size_t index, tok::TokenStream& out) {
        const size_t attr_at = item.attr_positions[index];
        tok::TokenStream input(stream.begin() + static_cast<std::ptrdiff_t>(item.start),
                               stream.begin() + static_cast<std::ptrdiff_t>(attr_at));
        input.insert(input.end(), stream.begin() + static_cast<std::ptrdiff_t>(attr_at + 2),
                     stream.begin() + static_cast<std::ptrdiff_t>(item.end));
        const tok::Span call_site = item.attrs[index].pound.span;
        Result<tok::TokenStream> expanded = expand_attribute(attribute_args(item.attrs[index]), input);
        if (!expanded.ok()) {
            errors_ += describe(file_, expanded.error(), call_site);
            return;
        }
        // A further #[pinlift] left on the item expands in turn, as the compiler would do.
        tok::TokenStream again = items(expanded.value(), call_site);
        out.insert(out.end(), again.begin(), again.end());
    }

    const SourceFile& file_;
    std::string errors_;
};

int expand_file(const std::string& path) {
    const LoadedSource source = load_source(path);
    if (!source.error.empty()) {
        std::fputs(source.error.c_str(), stderr);
        return 1;
    }
    Expander expander(source.file);
    tok::TokenStream out = expander.items(source.tokens, tok::Span::call_site());
    if (!expander.errors().empty()) {
        std::fputs(expander.errors().c_str(), stderr);
        return 1;
    }
    std::fputs(format_tokens(out).c_str(), stdout);
    return 0;
}

int run(int argc, char** argv) {
    std::vector<std::string> rest(argv + 1, argv + argc);
    if (rest.size() == 1 && (rest[0] == "--help" || rest[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!rest.empty() && rest[0] == "--roundtrip") {
        rest.erase(rest.begin());
        if (rest.empty()) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        return run_roundtrip(rest);
    }
    if (rest.size() != 1 || (rest[0].size() > 1 && rest[0][0] == '-')) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return expand_file(rest[0]);
}

}  // namespace

}  // namespace pinlift::tools

int main(int argc, char** argv) { return pinlift::tools::run(argc, argv); }
