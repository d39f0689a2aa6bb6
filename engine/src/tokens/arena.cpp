#include "tokens/arena.hpp"

#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef _MSC_VER
#include <atomic>  // MSVC has no __atomic builtins
#endif

namespace pinlift::mem {

struct Arena::Chunk {
    Chunk* previous;
    size_t size;  // of the whole block, this header included
};

namespace {

constexpr size_t kFirstChunk = 16 * 1024;
constexpr size_t kLargestChunk = 1024 * 1024;

}  // namespace

Arena::~Arena() {
    release_large_blocks();
    while (chunks_) {
        Chunk* previous = chunks_->previous;
        std::free(chunks_);
        chunks_ = previous;
    }
}

// Chunks grow with what the arena has taken so far, so a large expansion makes few system calls;
// a request larger than the chunk gets a chunk of its own size.
void* Arena::allocate_slow(size_t bytes, size_t align) {
    // Each chunk matches the total so far: 16 KiB, 16, 32, 64 and so on up to 1 MiB.
    size_t size = reserved_ < kFirstChunk ? kFirstChunk : reserved_;
    if (size > kLargestChunk) size = kLargestChunk;
    // `align` is spare room for rounding `next_` up, so the retry at the end fits.
    const size_t needed = sizeof(Chunk) + align + bytes;
    // A sum that wrapped around is smaller than `bytes`.
    if (needed < bytes) throw std::bad_alloc();
    if (size < needed) size = needed;
    auto* chunk = static_cast<Chunk*>(std::malloc(size));
    if (!chunk) throw std::bad_alloc();
    chunk->previous = chunks_;
    chunk->size = size;
    chunks_ = chunk;
    reserved_ += size;
    next_ = reinterpret_cast<uintptr_t>(chunk + 1);
    end_ = reinterpret_cast<uintptr_t>(chunk) + size;
    return allocate(bytes, align);
}

void* Arena::allocate_large(size_t bytes) {
    if (bytes > SIZE_MAX - sizeof(LargeBlock)) throw std::bad_alloc();
    auto* block = static_cast<LargeBlock*>(std::malloc(sizeof(LargeBlock) + bytes));
    if (!block) throw std::bad_alloc();
    block->bytes = bytes;
    block->previous = &large_;
    // In an empty ring `large_.next` is the sentinel itself, so linking needs no null checks.
    block->next = large_.next;
    large_.next->previous = block;
    large_.next = block;
    return block + 1;
}

void* Arena::reallocate_large(void* p, size_t bytes) {
    if (bytes > SIZE_MAX - sizeof(LargeBlock)) throw std::bad_alloc();
    auto* moved = static_cast<LargeBlock*>(std::realloc(static_cast<LargeBlock*>(p) - 1, sizeof(LargeBlock) + bytes));
    // A failed realloc leaves the old block intact and still linked.
    if (!moved) throw std::bad_alloc();
    moved->bytes = bytes;
    // The block may have moved, so both neighbours need its new address.
    moved->previous->next = moved;
    moved->next->previous = moved;
    return moved + 1;
}

void Arena::release_large_blocks() {
    for (LargeBlock* block = large_.next; block != &large_;) {
        LargeBlock* next = block->next;
        std::free(block);
        block = next;
    }
    // Restores the empty ring, so a second call finds nothing to free.
    large_.previous = large_.next = &large_;
}

size_t Arena::reserved() const {
    size_t bytes = reserved_;
    // Counts the payload only, whereas chunks count with their headers.
    for (const LargeBlock* block = large_.next; block != &large_; block = block->next) bytes += block->bytes;
    return bytes;
}

// Covers a chunk's header and unused tail too, so true does not mean the address was handed out.
bool Arena::owns(const void* p) const {
    const auto at = reinterpret_cast<uintptr_t>(p);
    for (const LargeBlock* block = large_.next; block != &large_; block = block->next) {
        const auto start = reinterpret_cast<uintptr_t>(block + 1);
        if (at >= start && at < start + block->bytes) return true;
    }
    for (const Chunk* chunk = chunks_; chunk; chunk = chunk->previous) {
        const auto start = reinterpret_cast<uintptr_t>(chunk);
        if (at >= start && at < start + chunk->size) return true;
    }
    return false;
}

void Arena::reset() {
    release_large_blocks();
    if (!chunks_) return;
    // The newest chunk is kept for reuse; every pointer handed out earlier becomes invalid.
    Chunk* kept = chunks_;
    for (Chunk* chunk = kept->previous; chunk;) {
        Chunk* previous = chunk->previous;
        std::free(chunk);
        chunk = previous;
    }
    kept->previous = nullptr;
    reserved_ = kept->size;
    next_ = reinterpret_cast<uintptr_t>(kept + 1);
    end_ = reinterpret_cast<uintptr_t>(kept) + kept->size;
}

namespace detail {

thread_local Arena* current = nullptr;
thread_local Arena* text = nullptr;

Arena& fallback() {
    // Built on a thread's first call and destroyed when that thread ends, along with its memory.
    thread_local Arena arena;
    return arena;
}

}  // namespace detail

namespace {

// Permanent arenas stay reachable from `permanent_arenas` until the process exits, so a leak
// checker sees them as held, not lost. Nothing walks the list: it only has to lose no arena.
struct PermanentArena {
    Arena arena;
    PermanentArena* next = nullptr;
};

#ifdef _MSC_VER
std::atomic<PermanentArena*> permanent_arenas{nullptr};

PermanentArena* push_permanent(PermanentArena* node) { return permanent_arenas.exchange(node); }
#else
PermanentArena* permanent_arenas = nullptr;

// Lock-free, as statics of different functions may be built on several threads at once.
PermanentArena* push_permanent(PermanentArena* node) {
    return __atomic_exchange_n(&permanent_arenas, node, __ATOMIC_ACQ_REL);
}
#endif

}  // namespace

Arena& new_permanent_arena() {
    auto* node = new PermanentArena;
    node->next = push_permanent(node);
    return node->arena;
}

}  // namespace pinlift::mem
