// fuzz-seeds: the trait and impl items of Rust files, as source seeds and as wire request seeds.
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tokens/lexer.hpp"
#include "tokens/quote.hpp"
#include "tokens/wire.hpp"
#include "tokens/wire_host.hpp"

namespace {

using pinlift::tok::TokenStream;
using pinlift::tok::TokenTree;

// The first tree of the item whose keyword is at `keyword`: attributes, `pub(..)`, `unsafe`.
size_t item_start(const TokenStream& ts, size_t keyword) {
    size_t start = keyword;
    // Walks back one prefix at a time. For `#[doc] pub(crate) unsafe trait` the keyword is tree 5,
    // and start moves to 4 (unsafe), 2 (pub and its group) and 0 (the attribute).
    while (start > 0) {
        const TokenTree& before = ts[start - 1];
        if (before.is_ident("pub") || before.is_ident("unsafe") || before.is_ident("default")) {
            --start;
        } else if (before.is_group(pinlift::tok::Delimiter::Parenthesis) && start >= 2 &&
                   ts[start - 2].is_ident("pub")) {
            // Two trees go together here; the start >= 2 test keeps the index from wrapping below
            // zero.
            start -= 2;
        } else if (before.is_group(pinlift::tok::Delimiter::Bracket) && start >= 2 && ts[start - 2].is_punct('#')) {
            start -= 2;
        } else {
            // An inner attribute such as `#![allow(..)]` also ends the walk, because `!` and not
            // `#` stands before its bracket.
            break;
        }
    }
    return start;
}

// Every `trait ... {}` and `impl ... {}` run of trees in `ts` and in the groups inside it.
void collect_items(const TokenStream& ts, std::vector<TokenStream>& items) {
    for (size_t i = 0; i < ts.size(); ++i) {
        // The scan goes on inside an item already taken, so an impl nested in another's body is
        // collected twice: within the outer item and on its own.
        if (ts[i].is_group()) collect_items(ts[i].stream, items);
        if (!ts[i].is_ident("trait") && !ts[i].is_ident("impl")) continue;
        // Only this level is searched: in `impl T for [u8; 4] {}` the semicolon sits inside the
        // bracket group and does not end the scan.
        size_t end = i + 1;
        while (end < ts.size() && !ts[end].is_group(pinlift::tok::Delimiter::Brace) && !ts[end].is_punct(';')) ++end;
        // Without a brace body there is no item, as in `type A = impl Sized;`.
        if (end == ts.size() || ts[end].is_punct(';')) continue;
        const auto first = ts.begin() + static_cast<std::ptrdiff_t>(item_start(ts, i));
        items.emplace_back(first, ts.begin() + static_cast<std::ptrdiff_t>(end + 1));
    }
}

bool write_file(const std::string& path, const void* data, size_t size) {
    // A failed open is not tested here: it leaves the stream in a failed state, the write then
    // does nothing, and the return value is false.
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

// One item as a source seed and as a request in each argument form, named by its text's hash.
bool write_seeds(const TokenStream& item, const std::string& source_dir, const std::string& wire_dir) {
    using namespace pinlift;
    const std::string text = tok::to_string(item);
    // Equal text gives an equal name, so a repeated item overwrites its own files instead of
    // adding more.
    const std::string name = std::to_string(std::hash<std::string>{}(text));
    if (!write_file(source_dir + "/" + name + ".rs", text.data(), text.size())) return false;
    for (const char* form : {"", "?Send"}) {
        const std::vector<uint8_t> bytes = wire::encode_request({tok::quote(tok::Span::call_site(), form), item});
        // The empty form ends at its first character, so it takes no suffix: one item gives
        // `name.req` and `name-local.req`.
        if (!write_file(wire_dir + "/" + name + (*form ? "-local" : "") + ".req", bytes.data(), bytes.size()))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pinlift;
    if (argc < 4) {
        std::fprintf(stderr, "usage: fuzz-seeds SOURCE_DIR WIRE_DIR FILE...\n");
        return 2;
    }
    size_t written = 0;
    for (int i = 3; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        tok::SourceMap map;
        Result<TokenStream> tokens = tok::lex(text, map);
        // A file that does not lex is passed over and does not fail the run, unlike a failed write
        // below.
        if (!tokens.ok()) continue;
        std::vector<TokenStream> items;
        collect_items(*tokens, items);
        for (const TokenStream& item : items) {
            if (!write_seeds(item, argv[1], argv[2])) {
                std::fprintf(stderr, "fuzz-seeds: cannot write into %s or %s\n", argv[1], argv[2]);
                return 1;
            }
            // Counts items, not files: each one writes three, and repeats are counted again.
            ++written;
        }
    }
    std::printf("fuzz-seeds: %zu items\n", written);
    return 0;
}
