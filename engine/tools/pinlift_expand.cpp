// pinlift-expand: expands every #[pinlift] item of a Rust source file, or checks parse-print round trips.
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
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
    "Prints the Rust source FILE (`-` reads standard input) with every item that carries\n"
    "#[pinlift], #[pinlift(?Send)] or #[pinlift::pinlift], at the top level and inside inline\n"
    "modules, replaced by the macro's output, formatted at the item's indentation. Every byte\n"
    "outside those items is printed as written; inside them, doc comments keep their text and\n"
    "other comments are gone, as they are from the tokens the compiler hands to the macro.\n"
    "\n"
    "Exit status: 0 when every item expanded; 1 when FILE cannot be read or an item is\n"
    "rejected; 2 for a wrong command line (said on standard error, with this text). Errors go\n"
    "to standard error as FILE:LINE:COL: error: MESSAGE (FILE: error: MESSAGE with the\n"
    "system's reason when FILE cannot be read). A bad argument to the attribute and an\n"
    "inherent impl are reported at the attribute's `#`; an item that is neither a trait nor\n"
    "a trait impl at its first token that cannot begin one (`struct`, `fn`, ...).\n"
    "\n"
    "--roundtrip parses every trait definition and impl block of the files (top level, inline\n"
    "modules, function bodies) and requires printing it to give back the input tokens, spans\n"
    "included. It prints one line per failure and a summary line, and exits 1 on any failure\n"
    "or when the files hold no trait or impl at all.\n"
    "\n"
    "Built from a checkout of the repository with CMake and a C++20 compiler, in a build\n"
    "directory of its own:\n"
    "  cmake -S . -B build-expand -DPINLIFT_TESTS=OFF\n"
    "  cmake --build build-expand --target pinlift-expand\n";

bool is_pinlift_path(const syntax::Path& path) {
    const auto& segs = path.segments;
    auto is_name = [&](size_t i) { return segs[i].ident.text == "pinlift" && segs[i].args.empty(); };
    if (segs.size() == 1) return is_name(0);
    return segs.size() == 2 && is_name(0) && is_name(1);
}

// The tokens between the attribute's parentheses; anything else after the path is handed on
// as it stands, so the argument parse rejects it.
tok::TokenStream attribute_args(const syntax::Attribute& attr) {
    if (attr.rest.size() == 1 && attr.rest[0].is_group(tok::Delimiter::Parenthesis)) return attr.rest[0].stream;
    return attr.rest;
}

// The one #[pinlift] attribute of `item` that expands first, if it has one.
Opt<size_t> pinlift_attribute(const WalkedItem& item) {
    for (size_t i = 0; i < item.attrs.size(); ++i) {
        if (!item.attrs[i].bang && is_pinlift_path(item.attrs[i].path)) return i;
    }
    return pinlift::none;
}

// A stretch of the file's text and what takes its place.
struct Replacement {
    size_t begin = 0;
    size_t end = 0;
    std::string text;
};

// What precedes `offset` on its line, when that is only blanks: the indentation of whatever
// starts there.
std::string_view indentation_at(std::string_view text, size_t offset) {
    const size_t line_start = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    const size_t from = line_start == std::string_view::npos || offset == 0 ? 0 : line_start + 1;
    const std::string_view prefix = text.substr(from, offset - from);
    return prefix.find_first_not_of(" \t") == std::string_view::npos ? prefix : std::string_view();
}

// `formatted` (one or more lines, each ending in a newline) as text that starts at a column
// indented by `indent`: every line but the first indented, the last newline left to the file.
std::string indented(std::string_view formatted, std::string_view indent) {
    if (!formatted.empty() && formatted.back() == '\n') formatted.remove_suffix(1);
    std::string out;
    size_t from = 0;
    for (;;) {
        const size_t newline = formatted.find('\n', from);
        const std::string_view line = formatted.substr(from, newline - from);
        if (from != 0 && !line.empty()) out += indent;
        out += line;
        if (newline == std::string_view::npos) return out;
        out += '\n';
        from = newline + 1;
    }
}

// `text` with each of `replacements` (in order, not overlapping) put in place.
std::string splice(std::string_view text, const std::vector<Replacement>& replacements) {
    std::string out;
    size_t copied = 0;
    for (const Replacement& r : replacements) {
        out.append(text.substr(copied, r.begin - copied));
        out += r.text;
        copied = r.end;
    }
    out.append(text.substr(copied));
    return out;
}

class Expander {
public:
    explicit Expander(const SourceFile& file) : file_(file) {}

    const std::string& errors() const { return errors_; }

    // The file's text with every #[pinlift] item of `stream`, the file's tokens, replaced by the
    // macro's output; every byte outside those items stays as written.
    std::string file_text(const tok::TokenStream& stream) {
        std::vector<Replacement> replacements;
        replace_items(stream, tok::Span::call_site(), replacements);
        return splice(file_.map.text, replacements);
    }

private:
    // Finds the #[pinlift] items of `stream`, inline modules included, and what replaces each.
    void replace_items(const tok::TokenStream& stream, tok::Span end_span, std::vector<Replacement>& out) {
        walk(stream, end_span, [&](const WalkedItem& item) {
            if (const Opt<size_t> attr = pinlift_attribute(item)) {
                if (Opt<tok::TokenStream> expanded = expand_item(stream, item, *attr)) {
                    out.push_back(replacement(stream, item, *expanded));
                }
            } else if (head_kind(stream, item.head(), item.end) == HeadKind::Mod) {
                if (const tok::TokenTree* body = braced_body(stream, item.end)) {
                    replace_items(body->stream, body->span, out);
                }
            }
        });
    }

    // The item's text, from its first attribute to its last token, and its expansion formatted
    // at the item's indentation.
    Replacement replacement(const tok::TokenStream& stream, const WalkedItem& item, const tok::TokenStream& expanded) {
        const size_t begin = file_.map.range(stream[item.start].span).first;
        const size_t end = file_.map.range(stream[item.end - 1].span).second;
        const std::string_view indent = indentation_at(file_.map.text, begin);
        return Replacement{begin, end, indented(format_tokens(expanded, &file_.map), indent)};
    }

    // `stream`, tokens of an expansion, with every #[pinlift] item in it expanded in turn.
    tok::TokenStream expand_items(const tok::TokenStream& stream, tok::Span end_span) {
        tok::TokenStream out;
        const Opt<size_t> first = walk(stream, end_span, [&](const WalkedItem& item) {
            if (const Opt<size_t> attr = pinlift_attribute(item)) {
                if (Opt<tok::TokenStream> expanded = expand_item(stream, item, *attr)) {
                    out.insert(out.end(), expanded->begin(), expanded->end());
                }
                return;
            }
            out.insert(out.end(), stream.begin() + static_cast<std::ptrdiff_t>(item.start),
                       stream.begin() + static_cast<std::ptrdiff_t>(item.end));
            if (head_kind(stream, item.head(), item.end) == HeadKind::Mod && braced_body(out, out.size())) {
                tok::TokenTree& body = out.back();
                body.stream = expand_items(body.stream, body.span);
            }
        });
        if (!first) return stream;
        out.insert(out.begin(), stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(*first));
        return out;
    }

    // Calls `visit` for every item of `stream` and returns where the first one starts, after the
    // inner attributes; nothing, with the error recorded, when `stream` holds what is not an item.
    Opt<size_t> walk(const tok::TokenStream& stream, tok::Span end_span,
                     const std::function<void(const WalkedItem&)>& visit) {
        std::vector<WalkedItem> walked;
        Result<size_t> first =
            walk_items(stream, end_span, [&](WalkedItem& item) { walked.push_back(std::move(item)); });
        if (!first.ok()) {
            errors_ += describe(file_, first.error());
            return pinlift::none;
        }
        for (const WalkedItem& item : walked) visit(item);
        return first.value();
    }

    // Runs the macro for attribute `index` of `item`, the item without that attribute as input,
    // and expands a further #[pinlift] left on the result, as the compiler would.
    Opt<tok::TokenStream> expand_item(const tok::TokenStream& stream, const WalkedItem& item, size_t index) {
        const size_t attr_at = item.attr_positions[index];
        tok::TokenStream input(stream.begin() + static_cast<std::ptrdiff_t>(item.start),
                               stream.begin() + static_cast<std::ptrdiff_t>(attr_at));
        input.insert(input.end(), stream.begin() + static_cast<std::ptrdiff_t>(attr_at + 2),
                     stream.begin() + static_cast<std::ptrdiff_t>(item.end));
        const tok::Span call_site = item.attrs[index].pound.span;
        Result<tok::TokenStream> expanded = expand_attribute(attribute_args(item.attrs[index]), input);
        if (!expanded.ok()) {
            errors_ += describe(file_, expanded.error(), call_site);
            return pinlift::none;
        }
        return expand_items(expanded.value(), call_site);
    }

    const SourceFile& file_;
    std::string errors_;
};

// What is wrong with the command line, with the usage, on standard error; the exit status for it.
int usage_error(const std::string& problem) {
    std::fputs(("pinlift-expand: " + problem + "\n\n").c_str(), stderr);
    std::fputs(kUsage, stderr);
    return 2;
}

int expand_file(const std::string& path) {
    const LoadedSource source = load_source(path);
    if (!source.error.empty()) {
        std::fputs(source.error.c_str(), stderr);
        return 1;
    }
    Expander expander(source.file);
    const std::string text = expander.file_text(source.tokens);
    if (!expander.errors().empty()) {
        std::fputs(expander.errors().c_str(), stderr);
        return 1;
    }
    std::fputs(text.c_str(), stdout);
    return 0;
}

bool is_option(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

int run(int argc, char** argv) {
    std::vector<std::string> rest(argv + 1, argv + argc);
    for (const std::string& arg : rest) {
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (rest.empty()) return usage_error("expected a FILE to expand");
    const bool roundtrip = rest[0] == "--roundtrip";
    if (roundtrip) rest.erase(rest.begin());
    for (const std::string& arg : rest) {
        if (is_option(arg)) return usage_error("unknown option `" + arg + "`");
    }
    if (roundtrip) {
        if (rest.empty()) return usage_error("--roundtrip expects at least one FILE");
        return run_roundtrip(rest);
    }
    if (rest.size() > 1) {
        return usage_error("expected one FILE, got " + std::to_string(rest.size()) + " (`" + rest[0] + "`, `" +
                           rest[1] + "`" + (rest.size() > 2 ? ", ..." : "") + "); --roundtrip takes several");
    }
    return expand_file(rest[0]);
}

}  // namespace

}  // namespace pinlift::tools

int main(int argc, char** argv) { return pinlift::tools::run(argc, argv); }
