// pinlift-bench-expand: repeats one kind of work on the requests of a generated trait and impl,
// for scripts/bench.py to count instructions under callgrind.
//
//   pinlift-bench-expand expand|floor ITERATIONS TRAITS METHODS
//
// `expand` runs the whole attribute through the C ABI (pinlift_expand, pinlift_free); `floor`
// decodes the request and encodes the item back unchanged, which any macro on this bridge pays.
// Each iteration handles every request once: TRAITS traits of METHODS async methods, each with
// an impl, so 2 * TRAITS invocations. The per-iteration functions are the only ones named
// `measured_*`; the script collects instructions inside them alone, so setup is not counted.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "pinlift/abi.h"
#include "tokens/lexer.hpp"
#include "tokens/wire.hpp"
#include "tokens/wire_host.hpp"

namespace {

using Bytes = std::vector<uint8_t>;

// The required methods cycle through receivers, argument patterns and return types; every
// fourth method has a default body that awaits another method.
std::string trait_method(int trait, int i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
        case 0: return "    async fn get_" + n + "(&self, key: &str) -> Option<String>;\n";
        case 1: return "    async fn put_" + n + "(&mut self, key: &str, (low, high): (u32, u32));\n";
        case 2:
            return "    async fn sum_" + n +
                   "(&self, Pair { left, right }: Pair<'_>, mut scale: u64) -> Result<u64, Error>;\n";
        default:
            return "    /// Falls back when the key is missing.\n"
                   "    async fn get_or_" +
                   n +
                   "(&self, key: &str, fallback: &str) -> String {\n"
                   "        match self.get_0(key).await {\n"
                   "            Some(value) if !value.is_empty() => value,\n"
                   "            _ => format!(\"{}{}\", fallback, " +
                   std::to_string(trait) +
                   "),\n"
                   "        }\n"
                   "    }\n";
    }
}

std::string impl_method(int i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
        case 0:
            return "    async fn get_" + n +
                   "(&self, key: &str) -> Option<String> {\n"
                   "        self.map.get(key).cloned()\n"
                   "    }\n";
        case 1:
            return "    async fn put_" + n +
                   "(&mut self, key: &str, (low, high): (u32, u32)) {\n"
                   "        let value = (low..high).map(|x| x.to_string()).collect::<Vec<_>>().join(\",\");\n"
                   "        self.map.insert(key.to_owned(), value);\n"
                   "    }\n";
        case 2:
            return "    async fn sum_" + n +
                   "(&self, Pair { left, right }: Pair<'_>, mut scale: u64) -> Result<u64, Error> {\n"
                   "        let mut total = 0u64;\n"
                   "        for key in [left, right] {\n"
                   "            let value = self.get_0(key).await.ok_or(Error::Missing)?;\n"
                   "            total += value.len() as u64 * scale;\n"
                   "            scale += 1;\n"
                   "        }\n"
                   "        Ok(total)\n"
                   "    }\n";
        default: return "";
    }
}

std::string trait_source(int trait, int methods) {
    std::string text = "pub trait Service" + std::to_string(trait) + ": Send + Sync {\n";
    for (int i = 0; i < methods; ++i) text += trait_method(trait, i);
    return text + "}\n";
}

std::string impl_source(int trait, int methods) {
    std::string text = "impl Service" + std::to_string(trait) + " for Memory {\n";
    for (int i = 0; i < methods; ++i) text += impl_method(i);
    return text + "}\n";
}

// The request the bridge would send for `#[pinlift]` (no arguments) on `source`.
Bytes request_for(const std::string& source) {
    pinlift::tok::SourceMap map;
    auto item = pinlift::tok::lex(source, map);
    if (!item.ok()) {
        std::fprintf(stderr, "generated source does not lex: %s\n", std::string(item.error().text()).c_str());
        std::exit(1);
    }
    pinlift::wire::Request request;
    request.item = std::move(item).value();
    return pinlift::wire::encode_request(request);
}

std::vector<Bytes> requests(int traits, int methods) {
    std::vector<Bytes> out;
    for (int t = 0; t < traits; ++t) {
        out.push_back(request_for(trait_source(t, methods)));
        out.push_back(request_for(impl_source(t, methods)));
    }
    return out;
}

bool contains(const uint8_t* data, size_t len, std::string_view needle) {
    return std::string_view(reinterpret_cast<const char*>(data), len).find(needle) != std::string_view::npos;
}

// One expansion outside the measurement: it must rewrite (the future type's `Pin` is in the
// answer) and not fail (an error still answers with status 0, as `compile_error!`). It also runs
// the engine's one-time setup, so no iteration pays for it.
bool expands(const Bytes& request) {
    uint8_t* out = nullptr;
    size_t len = 0;
    const bool ok = pinlift_expand(request.data(), request.size(), &out, &len) == 0 && len > 0 &&
                    contains(out, len, "Pin") && !contains(out, len, "compile_error");
    pinlift_free(out, len);
    return ok;
}

__attribute__((noinline)) size_t measured_expand(const Bytes& request) {
    uint8_t* out = nullptr;
    size_t len = 0;
    if (pinlift_expand(request.data(), request.size(), &out, &len) != 0) std::abort();
    pinlift_free(out, len);
    return len;
}

__attribute__((noinline)) size_t measured_floor(const Bytes& request) {
    auto decoded = pinlift::wire::decode_request(request.data(), request.size());
    if (!decoded.ok()) std::abort();
    return pinlift::wire::encode_response(decoded.value().item, decoded.value()).size();
}

using Measured = size_t (*)(const Bytes&);

Measured measured_named(std::string_view mode) {
    if (mode == "expand") return measured_expand;
    if (mode == "floor") return measured_floor;
    return nullptr;
}

// A whole non-negative number, else -1.
long count(const char* arg) {
    char* end = nullptr;
    const long value = std::strtol(arg, &end, 10);
    return *end == '\0' && value >= 0 ? value : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const Measured measured = argc == 5 ? measured_named(argv[1]) : nullptr;
    const long iterations = argc == 5 ? count(argv[2]) : -1;
    const long traits = argc == 5 ? count(argv[3]) : -1;
    const long methods = argc == 5 ? count(argv[4]) : -1;
    if (!measured || iterations < 0 || traits < 1 || methods < 1) {
        std::fprintf(stderr, "usage: pinlift-bench-expand expand|floor ITERATIONS TRAITS METHODS\n");
        return 2;
    }
    const std::vector<Bytes> all = requests(static_cast<int>(traits), static_cast<int>(methods));
    size_t request_bytes = 0;
    for (const Bytes& request : all) {
        if (!expands(request)) {
            std::fprintf(stderr, "a generated item does not expand cleanly\n");
            return 1;
        }
        request_bytes += request.size();
    }
    size_t response_bytes = 0;
    for (long i = 0; i < iterations; ++i) {
        for (const Bytes& request : all) response_bytes += measured(request);
    }
    std::printf("invocations %zu request-bytes %zu response-bytes %zu\n", static_cast<size_t>(iterations) * all.size(),
                request_bytes, response_bytes);
    return 0;
}
