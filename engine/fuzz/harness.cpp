// The fuzz checks: located errors, untouched round trips, re-parsable and repeatable expansions.
#include "harness.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "expand.hpp"
#include "lib.hpp"
#include "parse.hpp"
#include "pinlift/abi.h"
#include "syntax/parser.hpp"
#include "tokens/arena.hpp"
#include "tokens/lexer.hpp"
#include "tokens/quote.hpp"
#include "tokens/render.hpp"
#include "tokens/wire.hpp"
#include "tokens/wire_host.hpp"

namespace pinlift::fuzz {

namespace {

using tok::Span;
using tok::TokenStream;
using tok::TokenTree;

// The entries a request's trees take in the bridge's span table: one each, two for a group.
size_t count_spans(const TokenStream& ts) {
    size_t n = 0;
    for (const TokenTree& t : ts) n += t.is_group() ? 2 + count_spans(t.stream) : 1;
    return n;
}

// A span the host can resolve: the call site or one of the `inputs` entries of its table.
bool resolvable(Span span, size_t inputs) { return span.is_call_site_location() || span.input_index() < inputs; }

bool all_resolvable(const TokenStream& ts, size_t inputs) {
    for (const TokenTree& t : ts) {
        if (!resolvable(t.span, inputs)) return false;
        if (t.is_group() && (!resolvable(t.open_span, inputs) || !all_resolvable(t.stream, inputs))) return false;
    }
    return true;
}

std::string show(const TokenStream& ts) {
    std::string text = tok::to_string(ts);
    if (text.size() > 2000) text = text.substr(0, 2000) + " ...";
    return "`" + text + "`";
}

std::string describe(const TokenTree& t) {
    std::string text =
        t.is_group() ? tok::to_string({t}).substr(0, 40) : std::string(t.raw ? "r#" : "") + std::string(t.text.view());
    if (t.is_punct()) text += t.spacing == tok::Spacing::Joint ? " (joint)" : " (alone)";
    return "`" + text + "` at span " + std::to_string(t.span.bits());
}

// Where `a` and `b` part, for a failure message.
std::string first_difference(const TokenStream& a, const TokenStream& b, bool with_spans) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (tok::equal(a[i], b[i], with_spans)) continue;
        if (a[i].is_group() && b[i].is_group() && a[i].delimiter == b[i].delimiter &&
            (!with_spans || (a[i].span == b[i].span && a[i].open_span == b[i].open_span)))
            return first_difference(a[i].stream, b[i].stream, with_spans);
        return "tree " + std::to_string(i) + ": " + describe(a[i]) + " against " + describe(b[i]);
    }
    return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

// `ts` with the spacing the lexer gives its printed text: punctuation is joint only before more
// punctuation, and never before a lifetime. The macro keeps the user's spacing where it moves tokens.
TokenStream as_relexed(TokenStream ts) {
    for (size_t i = 0; i < ts.size(); ++i) {
        TokenTree& t = ts[i];
        if (t.is_group()) t.stream = as_relexed(std::move(t.stream));
        const bool before_punct = i + 1 < ts.size() && ts[i + 1].is_punct() && !ts[i + 1].is_punct('\'');
        if (t.is_punct() && !t.is_punct('\'') && !before_punct) t.spacing = tok::Spacing::Alone;
    }
    return ts;
}

// What parsing `tokens` as the whole of an item says: "" when it is one trait or impl.
std::string parse_whole_item(const TokenStream& tokens, Item* item = nullptr) {
    syntax::Parser input(tokens);
    Result<Item> parsed = parse_item(input);
    if (!parsed.ok()) return std::string(parsed.error().text());
    if (Status end = input.expect_end(); !end.ok()) return std::string(end.error().text());
    if (item) *item = std::move(parsed).value();
    return "";
}

bool is_inner_attribute_at(const TokenStream& ts, size_t i) {
    return i + 2 < ts.size() && ts[i].is_punct('#') && ts[i + 1].is_punct('!') &&
           ts[i + 2].is_group(tok::Delimiter::Bracket);
}

// `item` without the inner attributes at the top of its body, which the macro's item does not keep.
TokenStream without_inner_attributes(TokenStream item) {
    if (item.empty() || !item.back().is_group(tok::Delimiter::Brace)) return item;
    TokenStream& body = item.back().stream;
    size_t skip = 0;
    while (is_inner_attribute_at(body, skip)) skip += 3;
    body.erase(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(skip));
    return item;
}

// An item that parses prints back token for token, spans included (less its inner attributes).
std::string check_untouched_round_trip(const TokenStream& input) {
    Item parsed;
    if (!parse_whole_item(input, &parsed).empty()) return "";
    const TokenStream item = without_inner_attributes(input);
    TokenStream printed;
    print(parsed, printed);
    if (tok::equal(printed, item, true)) return "";
    return "untouched item prints back differently, " + first_difference(printed, item, true) + ": " + show(item);
}

std::string check_errors_located(const MacroError& error, size_t inputs) {
    for (const Message& m : error.messages) {
        if (m.text.empty()) return "an error without a message";
        if (!resolvable(m.start, inputs) || !resolvable(m.end, inputs))
            return "error `" + std::string(m.text.view()) + "` at no input span";
    }
    return "";
}

// The properties of one expansion; `inputs` is the size of the span table the item came with.
std::string check_expansion(const TokenStream& args, const TokenStream& item, size_t inputs) {
    if (std::string failure = check_untouched_round_trip(item); !failure.empty()) return failure;
    Result<TokenStream> first = expand_attribute(args, item);
    Result<TokenStream> second = expand_attribute(args, item);
    if (!first.ok()) {
        if (second.ok() || second.error().messages.size() != first.error().messages.size() ||
            second.error().text() != first.error().text())
            return "a second expansion fails differently";
        return check_errors_located(first.error(), inputs);
    }
    if (!second.ok() || !tok::equal(*first, *second, true)) return "a second expansion gives other tokens";
    if (!all_resolvable(*first, inputs)) return "expansion carries a span outside the input";
    // The engine's own depth bound is far below the compiler's; the rewrite adds a few levels.
    if (std::string why = parse_whole_item(*first); !why.empty() && why != "nesting too deep")
        return "expansion does not parse as a trait or impl (" + why + "): " + show(*first);
    return "";
}

// `tokens` with each group at its input's own span where it carries its closing delimiter's:
// such a group comes back from the bridge as the input group when nothing in it changed.
TokenStream with_groups_at_their_own_spans(TokenStream tokens) {
    for (TokenTree& t : tokens) {
        if (!t.is_group()) continue;
        if (t.span.is_closing()) t.span = Span::input(t.span.input_index());
        t.stream = with_groups_at_their_own_spans(std::move(t.stream));
    }
    return tokens;
}

// The ABI's answer to `request`, or why there is none.
std::string call_abi(const uint8_t* request, size_t size, std::vector<uint8_t>& response) {
    uint8_t* out = nullptr;
    size_t len = 0;
    if (pinlift_expand(request, size, &out, &len) != 0 || !out) return "the ABI gave no response";
    response.assign(out, out + len);
    pinlift_free(out, len);
    return "";
}

// A request through the ABI: well-formed, repeatable, and what the entry itself gives.
std::string check_request(const uint8_t* data, size_t size) {
    std::vector<uint8_t> first, second;
    if (std::string failure = call_abi(data, size, first); !failure.empty()) return failure;
    if (std::string failure = call_abi(data, size, second); !failure.empty()) return failure;
    if (first != second) return "a second call answers with other bytes";

    Result<wire::Request> request = wire::decode_request(data, size);
    const wire::Request none;
    Result<TokenStream> response = wire::decode_response(first.data(), first.size(), request.ok() ? *request : none);
    if (!response.ok()) return "the response does not decode: " + std::string(response.error().text());
    if (!request.ok()) {
        if (response->empty()) return "a malformed request is answered with nothing";
        return "";
    }
    const size_t inputs = count_spans(request->args) + count_spans(request->item);
    if (!tok::equal(with_groups_at_their_own_spans(*response),
                    with_groups_at_their_own_spans(pinlift::pinlift(request->args, request->item)), true))
        return "the response differs from the expansion it encodes: " + show(*response);
    return check_expansion(request->args, request->item, inputs);
}

}  // namespace

std::string check_source(const uint8_t* data, size_t size) {
    mem::Arena arena;  // each input's trees are released when its checks end
    mem::ArenaScope scope(arena);
    tok::SourceMap map;
    Result<TokenStream> item = tok::lex(std::string_view(reinterpret_cast<const char*>(data), size), map);
    if (!item.ok()) return check_errors_located(item.error(), map.ranges.size());

    for (std::string_view form : {"", "?Send"}) {
        const TokenStream args = tok::quote(Span::call_site(), form);
        if (std::string failure = check_expansion(args, *item, map.ranges.size()); !failure.empty()) return failure;
        const TokenStream out = pinlift::pinlift(args, *item);
        tok::SourceMap printed_map;
        Result<TokenStream> relexed = tok::lex(tok::to_string(out), printed_map);
        if (!relexed.ok())
            return "printed output does not lex (" + std::string(relexed.error().text()) + "): " + show(out);
        if (!tok::equal(*relexed, as_relexed(out), false))
            return "printed output lexes as other tokens, " + first_difference(*relexed, as_relexed(out), false) +
                   ": " + show(out);
    }
    return "";
}

std::string check_wire(const uint8_t* data, size_t size) {
    mem::Arena arena;
    mem::ArenaScope scope(arena);
    return check_request(data, size);
}

namespace {

constexpr std::array<std::string_view, 58> kWords = {
    "async",   "fn",      "trait", "impl",   "for",   "where",  "self",        "Self",     "mut",    "ref",
    "pub",     "crate",   "super", "unsafe", "const", "static", "type",        "dyn",      "move",   "let",
    "if",      "else",    "match", "loop",   "while", "return", "break",       "continue", "as",     "in",
    "struct",  "enum",    "union", "mod",    "use",   "extern", "macro_rules", "await",    "Box",    "Pin",
    "Future",  "Send",    "Sync",  "Output", "T",     "U",      "x",           "_",        "__self", "__arg0",
    "pinlift", "default", "auto",  "cfg",    "doc",   "allow",  "safe",        "yield"};

constexpr std::string_view kPuncts = "+-*/%^!&|=<>@.,;:#$?~'";

constexpr std::array<std::string_view, 14> kLiterals = {
    "0",          "1u8",        "2.5",    "1e10",         "\"s\"",       "'c'",      "b'b'",
    "b\"bytes\"", "r#\"raw\"#", "c\"c\"", "'\\u{1F600}'", "\"\\n\\\"\"", "0x_ffu64", "-1"};

// Fragments that the parser has to get far into before it can reject anything.
constexpr std::array<std::string_view, 12> kFragments = {
    "async fn f(&self) {}",
    "async fn g(self: Box<Self>, x: u8) -> u8 { x }",
    "async fn h<'a, T: Send + 'a>(&'a mut self, t: T) where T: Sync;",
    "fn plain(&self) -> i32 { 0 }",
    "type Item = impl Sized;",
    "const N: usize = 3;",
    "#[cfg(test)]",
    "#[doc = \"d\"]",
    "async fn p((a, b): (u8, u8), Point { x, .. }: Point, mut c: impl Fn()) -> Self where Self: Sized { Self }",
    "macro_rules! m { () => {} }",
    "let _ = async move { self.x.await };",
    "unsafe fn u();"};

// Fuzz bytes read from the front as small decisions; past the end every read gives its minimum.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t remaining() const { return size_ - pos_; }

    // A value in [lo, hi], from as few bytes as the range needs.
    size_t in_range(size_t lo, size_t hi) {
        size_t value = 0;
        for (size_t span = hi - lo; span > 0 && pos_ < size_; span >>= 8) value = (value << 8) | data_[pos_++];
        return lo + (hi == lo ? 0 : value % (hi - lo + 1));
    }
    bool flag() { return in_range(0, 1) == 1; }

    // Up to `max` bytes, each mapped to a letter.
    std::string letters(size_t max) {
        const size_t length = in_range(0, max);
        std::string text(std::min(length, remaining()), 'a');
        for (char& c : text) c = static_cast<char>('a' + data_[pos_++] % 26);
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Builds token trees from fuzz bytes: each byte an instruction (a word, a punct, a literal, a
// group, a run of one tree, a deep nest, a fragment). Spans are left to the request's decoding.
class TreeProgram {
public:
    explicit TreeProgram(ByteReader& in) : in_(in) {}

    TokenStream stream(size_t depth) {
        TokenStream out;
        while (in_.remaining() > 0 && out.size() < kMaxTrees) {
            switch (in_.in_range(0, 9)) {
                case 0: out.push_back(word()); break;
                case 1: out.push_back(punct()); break;
                case 2: out.push_back(tok::Literal{std::string(pick(kLiterals)), Span()}); break;
                case 3: out.push_back(group(depth)); break;
                case 4: return out;  // closes the group being built
                case 5: run(out); break;
                case 6: out.push_back(nest(depth)); break;
                case 7: append_fragment(out); break;
                case 8:
                    out.push_back(tok::Punct{'\'', tok::Spacing::Joint, Span()});
                    out.push_back(word());
                    break;
                default: out.push_back(tok::Ident{name(), in_.flag(), Span()}); break;
            }
        }
        return out;
    }

private:
    static constexpr size_t kMaxTrees = 2048;
    static constexpr size_t kMaxRun = 512;
    static constexpr size_t kMaxNest = tok::kMaxGroupDepth + 16;  // a little past what is accepted

    template <class Table>
    std::string_view pick(const Table& table) {
        return table[in_.in_range(0, table.size() - 1)];
    }

    TokenTree word() { return tok::Ident{std::string(pick(kWords)), false, Span()}; }

    TokenTree punct() {
        const char c = kPuncts[in_.in_range(0, kPuncts.size() - 1)];
        return tok::Punct{c, in_.flag() ? tok::Spacing::Joint : tok::Spacing::Alone, Span()};
    }

    std::string name() {
        std::string text = in_.letters(32);
        return text.empty() ? "n" : text;
    }

    tok::Delimiter delimiter() { return static_cast<tok::Delimiter>(in_.in_range(0, 3)); }

    TokenTree group(size_t depth) {
        const tok::Delimiter d = delimiter();
        if (depth >= kMaxNest) return TokenTree::group(d, {}, Span(), Span());
        return TokenTree::group(d, stream(depth + 1), Span(), Span());
    }

    // `count` copies of one tree: long runs of one kind.
    void run(TokenStream& out) {
        const size_t count = in_.in_range(2, kMaxRun);
        const TokenTree tree = in_.flag() ? word() : punct();
        out.insert(out.end(), std::min(count, kMaxTrees - out.size()), tree);
    }

    // `levels` groups of one delimiter, one inside the other, around a word; a quarter of them
    // may reach past the depth bound.
    TokenTree nest(size_t depth) {
        const tok::Delimiter d = delimiter();
        const size_t deepest = in_.in_range(0, 3) == 0 ? kMaxNest : 64;
        const size_t levels = in_.in_range(1, deepest - std::min(depth, deepest - 1));
        TokenTree tree = TokenTree::group(d, TokenStream(1, word()), Span(), Span());
        for (size_t i = 1; i < levels; ++i) {
            TokenStream inner;  // moved in: a braced initializer list would copy the whole nest each level
            inner.push_back(std::move(tree));
            tree = TokenTree::group(d, std::move(inner), Span(), Span());
        }
        return tree;
    }

    // A fragment as the lexer reads it (templates hold no literals), every span the call site.
    void append_fragment(TokenStream& out) {
        tok::SourceMap map;
        Result<TokenStream> fragment = tok::lex(pick(kFragments), map);
        if (!fragment.ok()) return;
        TokenStream tokens = at_call_site(std::move(fragment).value());
        out.insert(out.end(), tokens.begin(), tokens.end());
    }

    static TokenStream at_call_site(TokenStream ts) {
        for (TokenTree& t : ts) {
            t.span = t.open_span = Span();
            if (t.is_group()) t.stream = at_call_site(std::move(t.stream));
        }
        return ts;
    }

    ByteReader& in_;
};

// The item's frame: bare trees, or trees inside a trait or impl body or inside a method body.
TokenStream frame(size_t kind, TokenStream body) {
    const tok::Interp interp("body", body);
    switch (kind) {
        case 0: return body;
        case 1: return tok::quote(Span(), "trait T: Send { #body }", {interp});
        case 2: return tok::quote(Span(), "impl<'a, X> T<'a> for S<X> where X: Sync { #body }", {interp});
        case 3:
            return tok::quote(Span(), "impl T for S { async fn f(&self, (a, b): (u8, u8)) -> u8 { #body } }", {interp});
        default: return tok::quote(Span(), "trait T { async fn f(&self) -> Self::X where #body; }", {interp});
    }
}

}  // namespace

std::string check_tokens(const uint8_t* data, size_t size) {
    mem::Arena arena;
    mem::ArenaScope scope(arena);
    ByteReader in(data, size);
    const size_t framing = in.in_range(0, 4);
    const size_t args_form = in.in_range(0, 3);
    TreeProgram program(in);
    wire::Request request;
    if (args_form == 1) request.args = tok::quote(Span(), "?Send");
    if (args_form == 2) request.args = program.stream(1);
    request.item = frame(framing, program.stream(1));

    const std::vector<uint8_t> bytes = wire::encode_request(request);
    Result<wire::Request> decoded = wire::decode_request(bytes.data(), bytes.size());
    if (decoded.ok() &&
        (!tok::equal(decoded->args, request.args, false) || !tok::equal(decoded->item, request.item, false)))
        return "a request decodes as other trees than were encoded";
    return check_request(bytes.data(), bytes.size());
}

}  // namespace pinlift::fuzz
