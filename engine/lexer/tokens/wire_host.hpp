// The other end of the wire format, for the tools and tests: what the bridge does in Rust.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tokens/wire.hpp"

namespace pinlift::wire {

// A request as the bridge writes it. Spans are not written: decoding numbers them afresh.
std::vector<uint8_t> encode_request(const Request& request);

// Reads a response, resolving references against the request it answers. Fails like
// decode_request, and on a reference to no input tree.
Result<tok::TokenStream> decode_response(const uint8_t* data, size_t len, const Request& request);

}  // namespace pinlift::wire
