// Memory for one expansion: every token text and syntax-tree list is carved out of the arena
// that is current on the thread, and released all at once when that arena goes. Nothing in the
// tree has a destructor, so the compiler generates no destruction or unwinding code per node kind.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pinlift::mem {

#ifndef PINLIFT_LARGE_BLOCK_BYTES
#define PINLIFT_LARGE_BLOCK_BYTES (64 * 1024)
#endif
// A list whose storage reaches this size has it from the system, block by block, and grows it
// with realloc: a large list then leaves no outgrown copies behind, and room it has not filled
// yet is never touched. Sanitizer builds set it to 1, so every list grows this way under ASan.
inline constexpr size_t kLargeBlockBytes = PINLIFT_LARGE_BLOCK_BYTES;

class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena();

    // `align` is a power of two no larger than alignof(std::max_align_t). Throws std::bad_alloc.
    void* allocate(size_t bytes, size_t align) {
        const uintptr_t at = (next_ + (align - 1)) & ~uintptr_t(align - 1);
        if (at + bytes > end_ || at < next_) return allocate_slow(bytes, align);
        next_ = at + bytes;
        return reinterpret_cast<void*>(at);
    }

    // Grows the most recent allocation in place when it ends at the free space and the chunk
    // has room: a list appended to in a loop then takes no new storage as it grows.
    bool try_extend(void* p, size_t old_bytes, size_t new_bytes) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        if (at + old_bytes != next_ || new_bytes > end_ - at) return false;
        next_ = at + new_bytes;
        return true;
    }

    // A block of `bytes` (at least kLargeBlockBytes) from the system, released with the arena.
    // Throws std::bad_alloc.
    void* allocate_large(size_t bytes);
    // Resizes a block from allocate_large, keeping its first bytes; it may move. Throws
    // std::bad_alloc, leaving the block as it was.
    static void* reallocate_large(void* block, size_t bytes);

    // Bytes held from the system: chunks and large blocks.
    size_t reserved() const;

    // Whether `p` points into memory this arena handed out.
    bool owns(const void* p) const;

    // Releases everything allocated, keeping the newest (largest) chunk for what comes next: a
    // scratch arena used once per member of an item then asks the system for memory only once.
    void reset();

private:
    void* allocate_slow(size_t bytes, size_t align);
    void release_large_blocks();

    struct Chunk;
    // Large blocks are kept in a ring through this sentinel, so a block can move without its
    // arena being known: its neighbours are all that change.
    struct alignas(std::max_align_t) LargeBlock {
        LargeBlock* previous;
        LargeBlock* next;
        size_t bytes;  // after this header
    };
    LargeBlock large_{&large_, &large_, 0};
    Chunk* chunks_ = nullptr;
    uintptr_t next_ = 0;
    uintptr_t end_ = 0;
    size_t reserved_ = 0;
};

namespace detail {
extern thread_local Arena* current;
extern thread_local Arena* text;  // where token text goes inside a ScratchScope
Arena& fallback();
}  // namespace detail

// The arena new texts and lists are allocated in: the innermost ArenaScope on this thread, or
// else one that lives as long as the thread.
inline Arena& current() {
    Arena* arena = detail::current;
    return arena ? *arena : detail::fallback();
}

inline void* allocate(size_t bytes, size_t align) { return current().allocate(bytes, align); }

// The arena token text is copied into: the current one, except inside a ScratchScope.
inline Arena& text_arena() {
    Arena* arena = detail::text;
    return arena ? *arena : current();
}

// Makes `arena` current until the scope ends, for text too.
class ArenaScope {
public:
    explicit ArenaScope(Arena& arena) : previous_(detail::current), previous_text_(detail::text) {
        detail::current = &arena;
        detail::text = nullptr;
    }
    ArenaScope(const ArenaScope&) = delete;
    ArenaScope& operator=(const ArenaScope&) = delete;
    ~ArenaScope() {
        detail::current = previous_;
        detail::text = previous_text_;
    }

private:
    Arena* previous_;
    Arena* previous_text_;
};

// Makes `scratch` current for everything but token text, which still goes where it went before:
// what the scope builds is released with `scratch`, while every text it made stays valid for the
// tokens printed from it afterwards. Texts are a small part of what a rewrite builds.
class ScratchScope {
public:
    explicit ScratchScope(Arena& scratch) : text_(&text_arena()), scope_(scratch) { detail::text = text_; }
    ScratchScope(const ScratchScope&) = delete;
    ScratchScope& operator=(const ScratchScope&) = delete;

private:
    Arena* text_;
    ArenaScope scope_;
};

// An arena that lives until the process exits, for values built once and kept in statics.
Arena& new_permanent_arena();

// Builds a value for a function-local static: what `make` allocates outlives every expansion.
template <class F>
auto make_permanent(F&& make) {
    ArenaScope scope(new_permanent_arena());
    return make();
}

}  // namespace pinlift::mem
