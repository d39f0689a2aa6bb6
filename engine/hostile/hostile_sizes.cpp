// pinlift-hostile: builds one hostile input at a scale, expands it, and reports size and time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "inputs.hpp"
#include "lib.hpp"
#include "tokens/lexer.hpp"
#include "tokens/quote.hpp"

namespace {

// Each row at scale 1 is a hundredth of the size the hostile-input table names, so scale 100
// is that size: methods 100,000, body 10 MB, attributes 100,000, identifier 1 MB, generics 10,000.

std::string methods(size_t scale) { return pinlift::hostile::many_methods(1000 * scale); }
std::string body(size_t scale) { return pinlift::hostile::long_body(100'000 * scale); }
std::string attributes(size_t scale) { return pinlift::hostile::many_attributes(1000 * scale); }
std::string identifier(size_t scale) { return pinlift::hostile::long_identifier(10'000 * scale); }
std::string generics(size_t scale) { return pinlift::hostile::many_generics(50 * scale); }

using Row = std::string (*)(size_t);

Row row_named(std::string_view name) {
    if (name == "methods") return methods;
    if (name == "body") return body;
    if (name == "attributes") return attributes;
    if (name == "identifier") return identifier;
    if (name == "generics") return generics;
    return nullptr;
}

// A field of /proc/self/status in bytes (Linux), 0 where there is none.
size_t status_bytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0 && line.size() > field.size() && line[field.size()] == ':') {
            return std::strtoull(line.c_str() + field.size() + 1, nullptr, 10) * 1024;
        }
    }
    return 0;
}

// Starts the peak-RSS count afresh, so the peak read later is the expansion's, not the lexer's.
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }

void warm_up(const pinlift::tok::TokenStream& args) {
    using namespace pinlift;
    tok::SourceMap map;
    Result<tok::TokenStream> item = tok::lex(methods(1), map);
    if (item.ok()) (void)expand_attribute(args, *item);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pinlift;
    const Row row = argc == 3 ? row_named(argv[1]) : nullptr;
    const long scale = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (!row || scale < 1) {
        std::fprintf(stderr, "usage: pinlift-hostile methods|body|attributes|identifier|generics SCALE\n");
        return 2;
    }
    const std::string text = row(static_cast<size_t>(scale));
    tok::SourceMap map;
    Result<tok::TokenStream> item = tok::lex(text, map);
    if (!item.ok()) {
        std::printf("lex error: %s\n", std::string(item.error().text()).c_str());
        return 1;
    }
    const tok::TokenStream args = tok::quote(tok::Span::call_site(), "");
    // A small expansion first pages in the engine's code and builds its fixed templates: what a
    // compiler process pays once, not per expansion.
    warm_up(args);
    // The engine's memory is what the expansion adds to the process holding its input tokens.
    reset_peak_rss();
    const size_t before = status_bytes("VmRSS");
    const auto start = std::chrono::steady_clock::now();
    Result<tok::TokenStream> out = expand_attribute(args, *item);
    const double elapsed = seconds_since(start);
    const size_t peak = status_bytes("VmHWM");
    const size_t engine = peak > before ? peak - before : 0;
    const size_t tokens_in = tok::count_tokens(*item);
    const size_t tokens_out = out.ok() ? tok::count_tokens(*out) : 0;
    std::printf("%s x%ld: %zu bytes in, %zu tokens in, %s, %.3f s, engine peak %zu bytes, %.1f bytes per token\n",
                argv[1], scale, text.size(), tokens_in,
                out.ok() ? ("expanded to " + std::to_string(tokens_out) + " tokens").c_str()
                         : ("error: " + std::string(out.error().text())).c_str(),
                elapsed, engine, double(engine) / double(tokens_in + tokens_out));
    return 0;
}
