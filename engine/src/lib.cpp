// The macro entry, its compile_error! form, and the C ABI the Rust bridge calls.
#include "lib.hpp"

#include <cstdlib>

#include "args.hpp"
#include "deferred.hpp"
#include "expand.hpp"
#include "parse.hpp"
#include "pinlift/abi.h"
#include "syntax/parser.hpp"
#include "tokens/arena.hpp"
#include "tokens/invariant.hpp"
#include "tokens/quote.hpp"
#include "tokens/str.hpp"
#include "tokens/wire.hpp"

namespace pinlift {

namespace {

// Per thread: a test forces the failure of the expansion it then runs on the same thread.
thread_local bool internal_failure_forced = false;

// True once after force_internal_failure_for_testing: the check it feeds then fails as a broken
// invariant would, through the same path.
bool take_forced_failure() {
    const bool forced = internal_failure_forced;
    internal_failure_forced = false;
    return forced;
}

}  // namespace

void force_internal_failure_for_testing() { internal_failure_forced = true; }

Result<tok::TokenStream> expand_attribute(const tok::TokenStream& args, const tok::TokenStream& item,
                                          const tok::TokenStream& invoked_as) {
    PL_INVARIANT(!take_forced_failure());
    if (!args.empty() && args[0].is_ident(kMethodMarker)) {
        return expand_method(tok::TokenStream(args.begin() + 1, args.end()), item);
    }
    syntax::Parser args_input(args);
    PL_TRY(Args parsed_args, parse_args(args_input));

    syntax::Parser item_input(item);
    PL_TRY(Item parsed, parse_item(item_input));
    PL_CHECK(item_input.expect_end());

    try {
        return expand(parsed, parsed_args.is_local, Deferral::MacroAttributed, invoked_as);
    } catch (ExpansionError& failure) {
        return std::move(failure.error);
    }
}

tok::TokenStream pinlift(const tok::TokenStream& args, const tok::TokenStream& item,
                         const tok::TokenStream& invoked_as) {
    Result<tok::TokenStream> result = expand_attribute(args, item, invoked_as);
    if (!result.ok()) return to_compile_error(result.error());
    return std::move(result).value();
}

tok::TokenStream pinlift_method(const tok::TokenStream& args, const tok::TokenStream& method) {
    Result<tok::TokenStream> result = expand_method(args, method);
    if (!result.ok()) return to_compile_error(result.error());
    return std::move(result).value();
}

namespace {

// `::core::compile_error! { "TEXT" }`: the path at the message's start, the braces and the text
// at its end, so the compiler reports the range between.
void append_compile_error(const Message& message, tok::TokenStream& out) {
    static const tok::Template path = tok::fixed_template("::core::compile_error!");
    tok::TokenStream invocation = path.expand(message.start);
    out.append(invocation.begin(), invocation.end());
    tok::TokenStream body;
    body.push_back(tok::Literal{tok::Text(tok::string_literal(message.text)), message.end});
    out.push_back(tok::TokenTree::group(tok::Delimiter::Brace, std::move(body), message.end, message.end));
}

}  // namespace

tok::TokenStream to_compile_error(const MacroError& error) {
    tok::TokenStream out;
    for (const Message& message : error.messages) append_compile_error(message, out);
    return out;
}

}  // namespace pinlift

namespace {

// Hands the response's buffer to the caller, for pinlift_free to release. It is never null: a
// response starts with its count.
void hand_out(pinlift::Bytes response, uint8_t** out, size_t* out_len) {
    *out_len = response.size();
    *out = response.release();
}

using Expansion = pinlift::tok::TokenStream (*)(const pinlift::wire::Request&);

pinlift::tok::TokenStream expand_item(const pinlift::wire::Request& request) {
    return pinlift::pinlift(request.args, request.item, request.invoked_as);
}

pinlift::tok::TokenStream expand_method(const pinlift::wire::Request& request) {
    return pinlift::pinlift_method(request.args, request.item);
}

// The encoded response; a request that does not decode answers with its error.
pinlift::Bytes expand_request(Expansion expansion, const uint8_t* request, size_t request_len) {
    using namespace pinlift;
    Result<wire::Request> decoded = wire::decode_request(request, request_len);
    if (!decoded.ok()) return wire::encode_response(to_compile_error(decoded.error()), {});
    return wire::encode_response(expansion(*decoded), *decoded);
}

using pinlift::Str;

// The path from the engine's source directory on: the rest is where a user's cargo unpacked it.
Str engine_path(Str file) {
    for (Str root : {"engine/src/", "engine\\src\\"}) {
        for (size_t end = file.size(); end >= root.size(); --end) {
            if (file.substr(end - root.size(), root.size()) == root) return file.substr(end);
        }
    }
    return file;
}

// What a broken invariant tells a user's report: the check and where it is.
pinlift::tok::Text describe(const pinlift::InternalError& broken) {
    using pinlift::tok::Text;
    return Text::concat({"check `", broken.check, "` failed at ", engine_path(broken.file),
                         Text::numbered(":", static_cast<size_t>(broken.line))});
}

// The diagnostic for a failure inside the engine, at the call site: `detail` names a broken
// invariant, so that a user's report says where it broke.
pinlift::Bytes internal_failure(Str detail) {
    using namespace pinlift;
    const tok::Text text = detail.empty() ? tok::Text("pinlift failed internally")
                                          : tok::Text::concat({"pinlift failed internally: ", detail});
    return wire::encode_response(to_compile_error(MacroError(text, tok::Span::call_site())), {});
}

// One call of the ABI: `expansion` of the request, its response handed out.
int32_t respond(Expansion expansion, const uint8_t* request, size_t request_len, uint8_t** out, size_t* out_len) {
    if (!out || !out_len) return 1;  // nowhere to put even the diagnostic
    *out = nullptr;
    *out_len = 0;
    // Everything the call builds is released here; the response's buffer is the caller's.
    pinlift::mem::Arena arena;
    pinlift::mem::ArenaScope scope(arena);
    pinlift::tok::Text detail;
    try {
        hand_out(expand_request(expansion, request, request_len), out, out_len);
        return 0;
    } catch (const pinlift::InternalError& broken) {
        try {
            detail = describe(broken);
        } catch (...) {
            // Without memory for the detail the plain diagnostic still goes out.
        }
    } catch (...) {
        // Any other failure inside the engine (memory ran out) becomes the plain diagnostic below.
    }
    try {
        hand_out(internal_failure(detail), out, out_len);
        return 0;
    } catch (...) {
        // Not even the diagnostic could be built: the return value is all that is left.
    }
    return 1;
}

}  // namespace

extern "C" int32_t pinlift_expand(const uint8_t* request, size_t request_len, uint8_t** out, size_t* out_len) {
    return respond(expand_item, request, request_len, out, out_len);
}

extern "C" int32_t pinlift_expand_method(const uint8_t* request, size_t request_len, uint8_t** out, size_t* out_len) {
    return respond(expand_method, request, request_len, out, out_len);
}

extern "C" void pinlift_free(uint8_t* response, size_t /*len*/) { std::free(response); }
