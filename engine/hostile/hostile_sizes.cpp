// pinlift-hostile: builds one hostile input at a scale, expands it, and reports size and time.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib.hpp"
#include "tokens/lexer.hpp"
#include "tokens/quote.hpp"

namespace {

// Each row at scale 1 is a hundredth of the size the hostile-input table names, so scale 100
// is that size: methods 100,000, body 10 MB, attributes 100,000, identifier 1 MB, generics 10,000.

std::string methods(size_t scale) {
    std::string text = "impl Service for Handler {\n";
    for (size_t i = 0; i < 1000 * scale; ++i) {
        const std::string n = std::to_string(i);
        text += "    async fn m" + n + "(&self, x: u32) -> u32 { self.base + x + " + n + " }\n";
    }
    return text + "}\n";
}

std::string body(size_t scale) {
    std::string text = "impl Service for Handler {\n    async fn run(&self, x0: u64) -> u64 {\n";
    const size_t bytes = 100'000 * scale;
    for (size_t i = 1; text.size() < bytes; ++i) {
        text += "        let x" + std::to_string(i) + " = x" + std::to_string(i - 1) + " + self.step(" +
                std::to_string(i) + ");\n";
    }
    return text + "        x0\n    }\n}\n";
}

std::string attributes(size_t scale) {
    std::string text = "impl Service for Handler {\n";
    for (size_t i = 0; i < 1000 * scale; ++i) text += "    #[cfg_attr(feature = \"f" + std::to_string(i) + "\", inline)]\n";
    return text + "    async fn run(&self) -> u8 { 0 }\n}\n";
}

std::string identifier(size_t scale) {
    const std::string name = "a" + std::string(10'000 * scale - 1, 'x');
    return "impl Service for Handler {\n    async fn " + name + "(&self, " + name + ": " + name + ") -> " + name +
           " { " + name + " }\n}\n";
}

// Type and lifetime parameters, every one used by an argument, so every one is collected.
std::string generics(size_t scale) {
    std::string lifetimes, types, args;
    for (size_t i = 0; i < 50 * scale; ++i) {
        const std::string n = std::to_string(i);
        lifetimes += "'l" + n + ", ";
        types += "T" + n + ": Clone, ";
        args += ", a" + n + ": &'l" + n + " T" + n;
    }
    return "impl Service for Handler {\n    async fn run<" + lifetimes + types + ">(&self" + args + ") {}\n}\n";
}

using Row = std::string (*)(size_t);

Row row_named(std::string_view name) {
    if (name == "methods") return methods;
    if (name == "body") return body;
    if (name == "attributes") return attributes;
    if (name == "identifier") return identifier;
    if (name == "generics") return generics;
    return nullptr;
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
    const auto start = std::chrono::steady_clock::now();
    tok::SourceMap map;
    Result<tok::TokenStream> item = tok::lex(text, map);
    if (!item.ok()) {
        std::printf("lex error: %s\n", item.error().text().c_str());
        return 1;
    }
    const tok::TokenStream args = tok::quote(tok::Span::call_site(), "");
    Result<tok::TokenStream> out = expand_attribute(args, *item);
    const double elapsed = seconds_since(start);
    std::printf("%s x%ld: %zu bytes in, %zu tokens in, %s, %.3f s\n", argv[1], scale, text.size(),
                tok::count_tokens(*item), out.ok() ? ("expanded to " + std::to_string(tok::count_tokens(*out)) + " tokens").c_str()
                                                   : ("error: " + out.error().text()).c_str(), elapsed);
    return 0;
}
