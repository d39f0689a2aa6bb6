// A growable run of bytes from malloc: the C ABI hands a response's buffer to the caller as it
// is, for pinlift_free to release, so the bytes are never copied out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace pinlift {

class Bytes {
public:
    Bytes() = default;
    // Room for `expected` bytes already. Throws std::bad_alloc.
    explicit Bytes(size_t expected);
    Bytes(Bytes&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_) { o.forget(); }
    Bytes& operator=(Bytes&& o) noexcept {
        if (this != &o) {
            std::free(data_);
            data_ = o.data_;
            size_ = o.size_;
            capacity_ = o.capacity_;
            o.forget();
        }
        return *this;
    }
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    ~Bytes() { std::free(data_); }

    // Claims `n` bytes at the end, to be filled through the returned cursor: a writer claims a
    // whole record at once, so it checks the room once per record. Throws std::bad_alloc.
    uint8_t* claim(size_t n) {
        if (capacity_ - size_ < n) grow(n);
        uint8_t* at = data_ + size_;
        size_ += n;
        return at;
    }

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    const uint8_t* begin() const { return data_; }
    const uint8_t* end() const { return data_ + size_; }

    // The buffer, now the caller's to std::free; this is left empty.
    uint8_t* release() noexcept {
        uint8_t* data = data_;
        forget();
        return data;
    }

private:
    void grow(size_t n);
    void forget() noexcept {
        data_ = nullptr;
        size_ = capacity_ = 0;
    }

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace pinlift
