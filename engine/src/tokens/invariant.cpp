// The failure path of PL_INVARIANT.
#include "tokens/invariant.hpp"

namespace pinlift {

void invariant_failed(const char* check, const char* file, int line) { throw InternalError{check, file, line}; }

}  // namespace pinlift
