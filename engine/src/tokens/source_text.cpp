// Which output trees can be sent as source text, and their text.
#include "tokens/source_text.hpp"

#include <cstring>

#include "tokens/str.hpp"
#include "tokens/wire_format.hpp"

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

// The input tree an output tree's span names. A group may carry the span of an input group's
// closing delimiter instead, as a group the engine rebuilds does: the bridge can give a group
// one span only, and the compiler reports what it finds at the closing delimiter there. With
// the input's trees inside, it is that group all the same, delimiters' spans and all.
const TokenTree* input_of(const format::InputTable& inputs, const TokenTree& t) {
    if (!t.is_group() || !t.span.is_closing()) return format::input_at(inputs, t.span);
    const TokenTree* in = format::input_at(inputs, tok::Span::input(t.span.input_index()));
    return in && in->is_group() && in->span.closing() == t.span ? in : nullptr;
}

bool same_group_header(const TokenTree& t, const TokenTree* in) {
    return in && in->is_group() && in->open_span == t.open_span && in->delimiter == t.delimiter &&
           in->stream.size() == t.stream.size();
}

bool same_leaf(const TokenTree& t, const TokenTree* in) {
    return in && !in->is_group() && tok::equal(t, *in, /*with_spans=*/true);
}

// Marks trees in pre-order. A group is decided once its trees are: reused when each of them
// repeats the input tree in its place, text when all of them are text. Each joint punctuation
// character stays text only if the tree after it does and joins it, so the marks of a chain of
// them are settled when the chain ends.
class Marker {
public:
    Marker(List<Mark>& marks, const format::InputTable& inputs) : marks_(marks), inputs_(inputs) {}

    // What marking a stream tells the tree around it.
    struct Verdict {
        bool text;     // all of its trees are text
        size_t depth;  // how deeply groups nest in it
        bool repeats;  // each tree repeats the tree in its place of `input`
    };

    // Marks the trees of `stream`, which may repeat the trees of `input` (null when it cannot).
    // Recursive: output depth is bounded by tok::kMaxGroupDepth.
    Verdict stream(const TokenStream& stream, const TokenStream* input) {
        const size_t chain_start = chain_.size();
        Verdict verdict{true, 0, input != nullptr};
        const size_t count = stream.size();
        for (size_t i = 0; i < count; ++i) {
            const TokenTree& t = stream[i];
            const size_t slot = marks_.size();
            const TokenTree* in = input_of(inputs_, t);
            bool text = could_be_text(t);
            bool reuse = false;
            if (t.is_group()) {
                // Nothing joins a group: settle the chain before the group's own trees use it.
                if (chain_.size() > chain_start) verdict.text = end_chain(chain_start, nullptr) && verdict.text;
                marks_.push_back({slot + 1, false, false});
                const Verdict inner = this->stream(t.stream, same_group_header(t, in) ? &in->stream : nullptr);
                text = inner.text && text && inner.depth < kMaxSourceDepth;
                reuse = inner.repeats;
                if (inner.depth + 1 > verdict.depth) verdict.depth = inner.depth + 1;
                marks_[slot] = {marks_.size(), reuse, text};
            } else {
                reuse = same_leaf(t, in);
                marks_.push_back({slot + 1, reuse, text});
            }
            if (verdict.repeats && !(reuse && in == &(*input)[i])) verdict.repeats = false;
            const bool links = text && t.is_punct() && (t.spacing == Spacing::Joint || t.punct_char() == '\'');
            // A group has settled the chain already.
            const bool chained = chain_.size() > chain_start;
            // A chain goes on through joint punctuation that the previous character joins.
            const bool goes_on =
                links && chained && chain_.back().tree->spacing == Spacing::Joint && joins(*chain_.back().tree, t);
            if (chained && !goes_on) {
                verdict.text = end_chain(chain_start, text ? &t : nullptr) && verdict.text;
            }
            if (links) {
                chain_.push_back({slot, &t});
            } else {
                verdict.text = verdict.text && text;
            }
        }
        verdict.text = (chain_.size() == chain_start || end_chain(chain_start, nullptr)) && verdict.text;
        return verdict;
    }

private:
    struct Link {
        size_t slot;
        const TokenTree* tree;
    };

    // Settles the chain of joint punctuation above `start` now that `next` (null when no text
    // tree) follows it; false when that unmarks it.
    bool end_chain(size_t start, const TokenTree* next) {
        bool kept = true;
        for (size_t i = chain_.size(); i-- > start;) {
            const Link& link = chain_[i];
            kept = kept && next && link.tree->spacing == Spacing::Joint && joins(*link.tree, *next);
            if (!kept) marks_[link.slot].text = false;
            next = link.tree;
        }
        chain_.erase(chain_.begin() + start, chain_.end());
        return kept;
    }

    List<Mark>& marks_;
    const format::InputTable& inputs_;
    List<Link> chain_;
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

List<Mark> mark_trees(const TokenStream& out, const format::InputTable& inputs) {
    List<Mark> marks;
    Marker(marks, inputs).stream(out, nullptr);
    return marks;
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
