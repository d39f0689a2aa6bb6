// The checks every fuzz input goes through, shared by the fuzz targets and the regression test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pinlift::fuzz {

// Each runs one input the way its fuzz target does and returns what went wrong ("" when nothing
// did). A crash, hang or leak is left for the sanitizers and libFuzzer to catch.

// Bytes as Rust source: lexed, then expanded as the item of `#[pinlift]` and of `#[pinlift(?Send)]`.
std::string check_source(const uint8_t* data, size_t size);

// Bytes as a wire request straight into the C ABI.
std::string check_wire(const uint8_t* data, size_t size);

// Bytes as a program that builds token trees, sent through the C ABI as a request.
std::string check_tokens(const uint8_t* data, size_t size);

}  // namespace pinlift::fuzz
