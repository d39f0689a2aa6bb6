// The wire format between the Rust bridge and the engine (described in pinlift/abi.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "tokens/bytes.hpp"
#include "tokens/result.hpp"
#include "tokens/token.hpp"

namespace pinlift::wire {

// Both streams of a request. Decoding gives every tree the input span the bridge numbered it
// with: trees in order, a group taking two entries (itself, then its opening delimiter).
struct Request {
    tok::TokenStream args;
    tok::TokenStream item;
    // The path the attribute was written with (`pinlift`, `pl::pinlift`), when the bridge can
    // tell; empty otherwise.
    tok::TokenStream invoked_as{};
};

// Fails on truncated or malformed bytes and on groups nested deeper than tok::kMaxGroupDepth.
Result<Request> decode_request(const uint8_t* data, size_t len);

// The response for `out`. A tree that repeats a tree of `request` exactly (same text, raw flag,
// spacing, delimiter, spans, and for a group everything inside) is sent as a reference to it.
// An identifier or punctuation the compiler would not build is a broken invariant (InternalError).
Bytes encode_response(const tok::TokenStream& out, const Request& request);

}  // namespace pinlift::wire
