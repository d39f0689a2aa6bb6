// Token streams and errors built in a scratch arena, copied into the current one before the
// scratch arena is reset.
#pragma once

#include "tokens/arena.hpp"
#include "tokens/result.hpp"
#include "tokens/token.hpp"

namespace pinlift::tok {

// A copy of `ts` in the current arena. Texts that live in `scratch` are copied; the others (the
// input's, the templates', static ones) are shared, as every token copy shares them.
TokenStream copy_out_of(const TokenStream& ts, const mem::Arena& scratch);

// The same for an error's messages.
MacroError copy_out_of(const MacroError& error, const mem::Arena& scratch);

}  // namespace pinlift::tok
