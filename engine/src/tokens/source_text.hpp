// How each output tree travels: as a reference to the input tree it repeats, as part of a run of
// source text (the bridge has the compiler lex a run in one call instead of building each token,
// which is most of what a response costs the compiler), or built alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tokens/bytes.hpp"
#include "tokens/list.hpp"
#include "tokens/token.hpp"

namespace pinlift::wire {

// Deepest group nesting inside one run of source text: the compiler lexes it recursively.
inline constexpr size_t kMaxSourceDepth = 32;

// How one output tree travels, as mark_trees decides it.
struct Mark {
    size_t end;  // the slot after the tree's own and those of everything inside it
    bool reuse;  // a reference to the input tree it repeats
    bool text;   // part of a run of source text with its neighbours
};

// One mark per tree of `out`, in pre-order (a group before its trees), in one walk.
//
// A tree is reused when it repeats exactly the tree of the request that its span names (`inputs`,
// numbered as format::index_inputs does): same text, raw flag, spacing, delimiter, spans, and for a group
// everything inside. A group may carry the span of its input's closing delimiter instead, as a
// group the engine rebuilds does.
//
// A tree is text when lexing the run's text at the call site gives it back exactly: it and
// everything inside it carry the call-site span, its identifiers are plain ASCII ones (not raw),
// it holds no literal, no invisible group and no groups nested more than kMaxSourceDepth deep,
// and every joint punctuation character in it is followed by what the compiler's lexer joins it
// to: more punctuation (not `'`, and no `//` or `/*`), or for a lifetime's `'`, an identifier.
List<Mark> mark_trees(const tok::TokenStream& out, const List<const tok::TokenTree*>& inputs);

// Appends `t` as source text, followed by a space unless it is joint punctuation.
void append_source_text(const tok::TokenTree& t, Bytes& text);

}  // namespace pinlift::wire
