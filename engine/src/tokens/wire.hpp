// The wire format between the Rust bridge and the engine (described in pinlift/abi.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tokens/result.hpp"
#include "tokens/token.hpp"

namespace pinlift::wire {

struct Request {
    tok::TokenStream args;
    tok::TokenStream item;
};

// Fails on truncated or malformed bytes and on groups nested deeper than tok::kMaxGroupDepth.
Result<Request> decode_request(const uint8_t* data, size_t len);
Result<tok::TokenStream> decode_stream(const uint8_t* data, size_t len);

std::vector<uint8_t> encode_request(const Request& request);
std::vector<uint8_t> encode_stream(const tok::TokenStream& stream);

}  // namespace pinlift::wire
