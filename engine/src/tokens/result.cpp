// MacroError's out-of-line members.
#include "tokens/result.hpp"

namespace pinlift {

// The copied message list gets its storage from the arena current now, whichever arena holds
// `o`'s.
MacroError::MacroError(const MacroError& o) = default;
MacroError& MacroError::operator=(const MacroError& o) = default;
MacroError& MacroError::operator=(MacroError&& o) noexcept = default;
MacroError::~MacroError() = default;

}  // namespace pinlift
