// Many expansions from 16 threads at once, first use of every template included: the same output
// as one thread gets. Built with -DPINLIFT_TSAN=ON, ThreadSanitizer checks the sharing too.
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "lib.hpp"
#include "pinlift/abi.h"
#include "test_util.hpp"
#include "tokens/quote.hpp"
#include "tokens/wire.hpp"
#include "tokens/wire_host.hpp"

namespace pinlift {
namespace {

constexpr int kThreads = 16;
constexpr int kRounds = 20;

// Items that between them reach every template: receivers, patterns, lifetimes, impl Trait,
// defaults, bodiless methods, cfg'd arguments, errors.
const char* const kItems[] = {
    "impl Tr for S { async fn get(&self, x: u8) -> u8 { self.v + x } }",
    "trait Tr: Sync { async fn f(&self) -> u8; async fn g(&mut self, (a, b): (u8, u8)) -> u8 { a + b } }",
    "impl<'a, T: Clone> Tr<'a> for S<T> { type X = impl Sized; async fn h(self: Box<Self>, t: &'a T) -> Self::X { t.clone() } }",
    "trait Tr { async fn p(#[cfg(x)] mut a: u8, Point { x, .. }: Point, f: impl Fn()) where Self: Sized { let _ = (a, x); f() } }",
    "impl Tr for S { async fn r<'b>(&'b self, s: &str, _: u8) -> &'b str { s } fn plain(&self) {} }",
    "impl Tr for S { async unsafe fn u(&self) {} }",
    "struct NotAnItem;",
};

struct Expanded {
    std::string text;               // the entry's tokens, printed
    std::vector<uint8_t> response;  // the ABI's bytes
};

std::vector<Expanded> expand_all(int offset) {
    std::vector<Expanded> out(std::size(kItems));
    for (size_t k = 0; k < std::size(kItems); ++k) {
        const size_t i = (k + static_cast<size_t>(offset)) % std::size(kItems);  // each thread its own order
        const tok::TokenStream args = tok::quote(tok::Span::call_site(), i % 2 ? "?Send" : "");
        const tok::TokenStream item = testing::lex_ok(kItems[i]);
        out[i].text = tok::to_string(pinlift(args, item));

        const std::vector<uint8_t> request = wire::encode_request({args, item});
        uint8_t* bytes = nullptr;
        size_t len = 0;
        if (pinlift_expand(request.data(), request.size(), &bytes, &len) == 0) {
            out[i].response.assign(bytes, bytes + len);
            pinlift_free(bytes, len);
        }
    }
    return out;
}

TEST(Threads, SixteenThreadsExpandAsOneDoes) {
    std::vector<std::vector<Expanded>> results(kThreads * kRounds);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();  // every thread's first expansion races the templates' first use
            for (int r = 0; r < kRounds; ++r) results[static_cast<size_t>(t * kRounds + r)] = expand_all(t + r);
        });
    }
    for (std::thread& thread : threads) thread.join();

    const std::vector<Expanded> alone = expand_all(0);
    ASSERT_NE(alone[0].text.find("Box :: pin (async move"), std::string::npos) << alone[0].text;
    for (size_t i = 0; i < std::size(kItems); ++i) {
        ASSERT_FALSE(alone[i].response.empty()) << kItems[i];
        for (const std::vector<Expanded>& run : results) {
            EXPECT_EQ(run[i].text, alone[i].text) << kItems[i];
            EXPECT_EQ(run[i].response, alone[i].response) << kItems[i];
        }
    }
}

}  // namespace
}  // namespace pinlift
