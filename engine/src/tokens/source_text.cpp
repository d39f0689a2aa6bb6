// Which output trees can be sent as source text, and their text.
#include "tokens/source_text.hpp"

#include <cstring>

#include "tokens/str.hpp"

namespace pinlift::wire {

namespace {

using tok::Spacing;
using tok::TokenStream;
using tok::TokenTree;

bool plain_ascii_ident(const TokenTree& t) {
    const Str text = t.text;
    if (t.raw || text.empty() || !tok::is_ascii_ident_start(text[0])) return false;
    for (const char c : text) {
        if (!tok::is_ascii_ident_continue(c)) return false;
    }
    return true;
}

// Whether `t` itself could be text: everything but its contents and the joint rule.
bool could_be_text(const TokenTree& t) {
    if (t.span != tok::Span::call_site()) return false;
    switch (t.kind) {
        case TokenTree::Kind::Ident: return plain_ascii_ident(t);
        case TokenTree::Kind::Punct: return tok::is_punct_char(t.punct_char());
        case TokenTree::Kind::Literal: return false;
        case TokenTree::Kind::Group:
            return t.delimiter != tok::Delimiter::None && t.open_span == tok::Span::call_site();
    }
    return false;
}

// Whether joint punctuation `t` keeps its spacing when `next` follows it in the text: the
// lexer joins punctuation to punctuation (but not to `'`; `//` and `/*` open comments), and a
// lifetime's `'` to its name.
bool joins(const TokenTree& t, const TokenTree& next) {
    const char c = t.punct_char();
    if (c == '\'') return next.is_ident();
    if (!next.is_punct()) return false;
    const char n = next.punct_char();
    return n != '\'' && !(c == '/' && (n == '/' || n == '*'));
}

// Flags trees in pre-order. Each joint punctuation character stays text only if the tree after
// it does and joins it, so the flags of a chain of them are settled when the chain ends.
class Flagger {
public:
    explicit Flagger(List<uint8_t>& flags) : flags_(flags) {}

    // Flags the trees of `stream` and returns whether all of them are text, and in `depth` how
    // deeply groups nest in it. Recursive: output depth is bounded by tok::kMaxGroupDepth.
    bool stream(const TokenStream& stream, size_t& depth) {
        const size_t chain_start = chain_.size();
        bool all = true;
        depth = 0;
        for (const TokenTree& t : stream) {
            const size_t slot = slot_++;
            bool text = could_be_text(t);
            if (t.is_group()) {
                // Nothing joins a group: settle the chain before the group's own trees use it.
                if (chain_.size() > chain_start) all = end_chain(chain_start, nullptr) && all;
                size_t inner = 0;
                text = this->stream(t.stream, inner) && text && inner < kMaxSourceDepth;
                if (inner + 1 > depth) depth = inner + 1;
            }
            flags_[slot] = text;
            const bool links = text && t.is_punct() && (t.spacing == Spacing::Joint || t.punct_char() == '\'');
            // A chain goes on through joint punctuation that the previous character joins.
            const bool goes_on = links && chain_.size() > chain_start &&
                                 chain_.back().tree->spacing == Spacing::Joint && joins(*chain_.back().tree, t);
            if (!t.is_group() && !goes_on && chain_.size() > chain_start) {
                all = end_chain(chain_start, text ? &t : nullptr) && all;
            }
            if (links) {
                chain_.push_back({slot, &t});
            } else {
                all = all && text;
            }
        }
        return (chain_.size() == chain_start || end_chain(chain_start, nullptr)) && all;
    }

private:
    struct Link {
        size_t slot;
        const TokenTree* tree;
    };

    // Settles the chain of joint punctuation above `start` now that `next` (null when no text
    // tree) follows it; false when that unflags it.
    bool end_chain(size_t start, const TokenTree* next) {
        bool kept = true;
        for (size_t i = chain_.size(); i-- > start;) {
            const Link& link = chain_[i];
            kept = kept && next && link.tree->spacing == Spacing::Joint && joins(*link.tree, *next);
            if (!kept) flags_[link.slot] = 0;
            next = link.tree;
        }
        chain_.erase(chain_.begin() + start, chain_.end());
        return kept;
    }

    List<uint8_t>& flags_;
    List<Link> chain_;
    size_t slot_ = 0;
};

char open_char(tok::Delimiter d) {
    return d == tok::Delimiter::Parenthesis ? '(' : d == tok::Delimiter::Brace ? '{' : '[';
}

char close_char(tok::Delimiter d) {
    return d == tok::Delimiter::Parenthesis ? ')' : d == tok::Delimiter::Brace ? '}' : ']';
}

void put_char(char c, Bytes& out) { *out.claim(1) = static_cast<uint8_t>(c); }

void put_text(Str text, Bytes& out) {
    if (!text.empty()) std::memcpy(out.claim(text.size()), text.data(), text.size());
}

}  // namespace

List<uint8_t> source_text_trees(const TokenStream& out) {
    List<uint8_t> flags(tok::count_tokens(out), 0);
    size_t depth = 0;
    Flagger(flags).stream(out, depth);
    return flags;
}

void append_source_text(const TokenTree& t, Bytes& text) {
    if (t.is_group()) {
        put_char(open_char(t.delimiter), text);
        for (const TokenTree& inner : t.stream) append_source_text(inner, text);
        put_char(close_char(t.delimiter), text);
    } else {
        put_text(t.text, text);
    }
    if (!(t.is_punct() && t.spacing == Spacing::Joint)) put_char(' ', text);
}

}  // namespace pinlift::wire
