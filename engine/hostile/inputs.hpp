// Large inputs of one shape each, for the hostile-size tool and the memory tests.
#pragma once

#include <cstddef>
#include <string>

namespace pinlift::hostile {

// An impl of `n` small async methods.
inline std::string many_methods(size_t n) {
    std::string text = "impl Service for Handler {\n";
    for (size_t i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        text += "    async fn m" + k + "(&self, x: u32) -> u32 { self.base + x + " + k + " }\n";
    }
    return text + "}\n";
}

// One method whose body of `let` statements reaches `bytes`.
inline std::string long_body(size_t bytes) {
    std::string text = "impl Service for Handler {\n    async fn run(&self, x0: u64) -> u64 {\n";
    for (size_t i = 1; text.size() < bytes; ++i) {
        text += "        let x" + std::to_string(i) + " = x" + std::to_string(i - 1) + " + self.step(" +
                std::to_string(i) + ");\n";
    }
    return text + "        x0\n    }\n}\n";
}

// An impl of `n` members cut short while they are typed, constants without their `;` and
// signatures without a body, between two methods.
inline std::string members_being_typed(size_t n) {
    std::string text = "impl Service for Handler {\n    async fn first(&self) -> u32 { self.base }\n";
    for (size_t i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        text += i % 2 ? "    const C" + k + ": u32 = " + k + "\n" : "    async fn m" + k + "(&self, x: u32) -> u32\n";
    }
    return text + "    async fn last(&self) -> u32 { self.base }\n}\n";
}

// One method under `n` attributes.
inline std::string many_attributes(size_t n) {
    std::string text = "impl Service for Handler {\n";
    for (size_t i = 0; i < n; ++i) text += "    #[cfg_attr(feature = \"f" + std::to_string(i) + "\", inline)]\n";
    return text + "    async fn run(&self) -> u8 { 0 }\n}\n";
}

// One method whose name, argument, type and body are an identifier of `length` bytes.
inline std::string long_identifier(size_t length) {
    const std::string name = "a" + std::string(length - 1, 'x');
    return "impl Service for Handler {\n    async fn " + name + "(&self, " + name + ": " + name + ") -> " + name +
           " { " + name + " }\n}\n";
}

// One method of `n` type and `n` lifetime parameters, every one used by an argument, so every one
// is collected.
inline std::string many_generics(size_t n) {
    std::string lifetimes, types, args;
    for (size_t i = 0; i < n; ++i) {
        const std::string k = std::to_string(i);
        lifetimes += "'l" + k + ", ";
        types += "T" + k + ": Clone, ";
        args += ", a" + k + ": &'l" + k + " T" + k;
    }
    return "impl Service for Handler {\n    async fn run<" + lifetimes + types + ">(&self" + args + ") {}\n}\n";
}

}  // namespace pinlift::hostile
