// Internal invariants: checked in every build, and a broken one ends the expansion, not the compiler.
#pragma once

namespace pinlift {

// Thrown when the engine finds its own state impossible: the check that failed and where. The C
// ABI turns it into the internal-failure diagnostic; an `assert` would abort the user's compiler
// instead.
struct InternalError {
    const char* check;
    const char* file;
    int line;
};

// Out of line and never inlined, so a check costs its caller one compare and a cold call.
[[noreturn]] void invariant_failed(const char* check, const char* file, int line);

}  // namespace pinlift

// `PL_INVARIANT(cond);` throws InternalError when `cond` is false, whatever NDEBUG says: users'
// builds and the tests' builds check the same.
#define PL_INVARIANT(cond)                                          \
    do {                                                            \
        if (!(cond)) [[unlikely]]                                   \
            ::pinlift::invariant_failed(#cond, __FILE__, __LINE__); \
    } while (0)
