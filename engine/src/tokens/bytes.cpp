// Growth of the byte buffer.
#include "tokens/bytes.hpp"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace pinlift {

namespace {

// A realloc of `data` to `capacity` bytes. Throws std::bad_alloc, leaving `data` as it was.
uint8_t* resized(uint8_t* data, size_t capacity) {
    auto* moved = static_cast<uint8_t*>(std::realloc(data, capacity));
    if (!moved) throw std::bad_alloc();
    return moved;
}

}  // namespace

Bytes::Bytes(size_t expected) {
    if (expected == 0) return;
    data_ = resized(nullptr, expected);
    capacity_ = expected;
}

// Doubles, so that appending is linear, and by at least a few records' worth past `n`. No
// allocation of half the address space succeeds; refusing one keeps the sums from overflowing.
void Bytes::grow(size_t n) {
    constexpr size_t kSlack = 256;
    if (n > SIZE_MAX / 2 - kSlack - size_) throw std::bad_alloc();
    const size_t wanted = size_ + n + kSlack;
    const size_t capacity = capacity_ * 2 > wanted ? capacity_ * 2 : wanted;
    data_ = resized(data_, capacity);
    capacity_ = capacity;
}

}  // namespace pinlift
