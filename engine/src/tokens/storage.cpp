#include "tokens/storage.hpp"

#include <cstring>

#include "tokens/arena.hpp"
#include "tokens/inlining.hpp"

namespace pinlift::storage {

// The helpers below are `inline` so that an -O1 build folds them into the functions using them.
namespace {

inline size_t bytes_for(size_t capacity, size_t element_size) { return kListHeaderBytes + capacity * element_size; }

// `block` holding the elements of `header` (null for none).
ListHeader* moved_into(void* block, const ListHeader* header, size_t element_size) {
    auto* moved = static_cast<ListHeader*>(block);
    moved->size = header ? header->size : 0;
    if (header) std::memcpy(moved + 1, header + 1, size_t(header->size) * element_size);
    return moved;
}

// Storage for `capacity` elements holding those of `header` (null for none); returns its header.
// A large list's block is resized by the system, which relocates the elements bytewise; smaller
// ones grow in place while they are the arena's last allocation. Throws std::bad_alloc.
ListHeader* resize(ListHeader* header, size_t capacity, size_t element_size) {
    if (capacity > UINT32_MAX || capacity > (SIZE_MAX - kListHeaderBytes) / element_size) throw std::bad_alloc();
    const size_t bytes = bytes_for(capacity, element_size);
    const size_t old_bytes = header ? bytes_for(header->capacity, element_size) : 0;
    mem::Arena& arena = mem::current();
    ListHeader* resized = header;
    if (old_bytes >= mem::kLargeBlockBytes) {
        resized = static_cast<ListHeader*>(mem::Arena::reallocate_large(header, bytes));
    } else if (bytes >= mem::kLargeBlockBytes) {
        resized = moved_into(arena.allocate_large(bytes), header, element_size);
    } else if (!header || !arena.try_extend(header, old_bytes, bytes)) {
        resized = moved_into(arena.allocate(bytes, kMaxElementAlign), header, element_size);
    }
    resized->capacity = static_cast<uint32_t>(capacity);
    return resized;
}

// Most lists of nodes hold one (a path's segment, a call's argument, a group's token): the first
// allocation takes 32 bytes' worth and at least one element, later ones double. Growing to
// `wanted` at once ends at the capacity that pushing one by one would.
inline size_t doubled_capacity(const ListHeader* header, size_t wanted, size_t element_size) {
    if (wanted > UINT32_MAX) throw std::bad_alloc();
    size_t capacity = header ? header->capacity : element_size >= 32 ? 1 : 32 / element_size;
    while (capacity < wanted) capacity *= 2;
    return capacity;
}

// Reverses the bytes from `first` up to `last`: three reversals rotate a range in place.
void reverse_bytes(unsigned char* first, unsigned char* last) {
    for (; first < last && first < --last; ++first) {
        const unsigned char byte = *first;
        *first = *last;
        *last = byte;
    }
}

inline void copy_into(void* to, const void* from, size_t count, size_t element_size, CopyElements copy) {
    if (copy) {
        copy(to, from, count);
    } else {
        std::memcpy(to, from, count * element_size);
    }
}

}  // namespace

void ListStorage::reserve_exact(size_t capacity, size_t element_size) {
    header_ = resize(header_, capacity, element_size);
}

void* ListStorage::push_grown(const void* value, size_t element_size) {
    header_ = resize(header_, doubled_capacity(header_, size() + 1, element_size), element_size);
    void* slot = take_slot(element_size);
    std::memcpy(slot, value, element_size);
    return slot;
}

void ListStorage::append(const void* from, size_t count, size_t element_size, CopyElements copy) {
    if (count == 0) return;
    const size_t wanted = size() + count;
    if (wanted > capacity()) header_ = resize(header_, doubled_capacity(header_, wanted, element_size), element_size);
    copy_into(static_cast<char*>(elements()) + size() * element_size, from, count, element_size, copy);
    header_->size = static_cast<uint32_t>(wanted);
}

// Most lists copied are empty (most tokens are no group): copying one returns before anything
// else is set up.
ListStorage ListStorage::copy(size_t element_size, CopyElements copy) const {
    return size() == 0 ? ListStorage() : copy_stored(element_size, copy);
}

ListStorage ListStorage::copy_stored(size_t element_size, CopyElements copy) const {
    ListStorage target;
    const size_t count = size();
    target.header_ = resize(nullptr, count, element_size);
    copy_into(target.elements(), elements(), count, element_size, copy);
    target.header_->size = static_cast<uint32_t>(count);
    return target;
}

void ListStorage::rotate_tail(size_t at, size_t count, size_t element_size) {
    const size_t n = size();
    if (count == 0 || at + count >= n) return;
    auto* base = static_cast<unsigned char*>(elements());
    unsigned char* const first = base + at * element_size;
    unsigned char* const tail = base + (n - count) * element_size;
    unsigned char* const last = base + n * element_size;
    const size_t tail_bytes = count * element_size;
    // An insertion of an element or a few, the common case, moves the ones after it in one go.
    constexpr size_t kHeldBytes = 256;
    if (tail_bytes <= kHeldBytes) {
        unsigned char held[kHeldBytes];
        std::memcpy(held, tail, tail_bytes);
        std::memmove(first + tail_bytes, first, static_cast<size_t>(tail - first));
        std::memcpy(first, held, tail_bytes);
        return;
    }
    reverse_bytes(first, tail);
    reverse_bytes(tail, last);
    reverse_bytes(first, last);
}

void ListStorage::erase(size_t at, size_t count, size_t element_size) {
    auto* base = static_cast<char*>(elements());
    const size_t after = size() - at - count;
    std::memmove(base + at * element_size, base + (at + count) * element_size, after * element_size);
    header_->size -= static_cast<uint32_t>(count);
}

void* allocate_part(size_t size, size_t align) { return mem::allocate(size, align); }

namespace {

PL_NOINLINE void* copy_held_part(const void* part, size_t size, size_t align, CopyElements copy) {
    void* held = allocate_part(size, align);
    copy_into(held, part, 1, size, copy);
    return held;
}

}  // namespace

void* move_part(const void* part, size_t size, size_t align) {
    void* held = allocate_part(size, align);
    std::memcpy(held, part, size);
    return held;
}

// Most optional parts are absent: copying one returns before anything else is set up.
void* copy_part(const void* part, size_t size, size_t align, CopyElements copy) {
    return part ? copy_held_part(part, size, align, copy) : nullptr;
}

}  // namespace pinlift::storage
