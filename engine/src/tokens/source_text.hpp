// Output trees that can travel as source text: the bridge has the compiler lex a run of them in
// one call instead of building each token, which is most of what a response costs the compiler.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tokens/bytes.hpp"
#include "tokens/list.hpp"
#include "tokens/token.hpp"

namespace pinlift::wire {

// Deepest group nesting inside one run of source text: the compiler lexes it recursively.
inline constexpr size_t kMaxSourceDepth = 32;

// One flag per tree of `out`, in pre-order (a group before its trees): whether the tree can be
// sent as part of a run of source text with its neighbours. Lexing the run's text at the call
// site must give the trees back exactly, so a tree qualifies only when it and everything inside
// it carry the call-site span, its identifiers are plain ASCII ones (not raw), it holds no
// literal, no invisible group and no groups nested more than kMaxSourceDepth deep, and every
// joint punctuation character in it is followed by what the compiler's lexer joins it to: more
// punctuation (not `'`, and no `//` or `/*`), or for a lifetime's `'`, an identifier.
List<uint8_t> source_text_trees(const tok::TokenStream& out);

// Appends `t` as source text, followed by a space unless it is joint punctuation.
void append_source_text(const tok::TokenTree& t, Bytes& text);

}  // namespace pinlift::wire
