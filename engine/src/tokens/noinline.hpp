// PL_NOINLINE: keeps a function out of its callers.
#pragma once

// For a rare path out of a hot function, a copy shared rather than repeated in every caller, or
// large temporaries kept out of the frames of recursive callers.
#if defined(_MSC_VER)
#define PL_NOINLINE __declspec(noinline)
#else
#define PL_NOINLINE __attribute__((noinline))
#endif
