// PL_NOINLINE keeps a function out of its callers; PL_INLINE puts it into them.
#pragma once

// For a rare path out of a hot function, a copy shared rather than repeated in every caller, or
// large temporaries kept out of the frames of recursive callers.
#if defined(_MSC_VER)
#define PL_NOINLINE __declspec(noinline)
#else
#define PL_NOINLINE __attribute__((noinline))
#endif

// For the one-line accessors of the lists, optionals, results and node families: the cold units'
// -Og inlines nothing it is not told to, and would compile each accessor of each element type as
// a function of its own (calling them takes more code than their bodies). Inline as well, or g++
// warns that it might not be able to.
#if defined(_MSC_VER)
#define PL_INLINE __forceinline
#else
#define PL_INLINE inline __attribute__((always_inline))
#endif
