// Benchmark: parse and print of trait impl blocks of growing size through the macro entry.
#include <benchmark/benchmark.h>

#include <string>

#include "lib.hpp"
#include "tokens/lexer.hpp"

namespace {

// One method with the kind of body real impls have: bindings, a match, a loop, calls, a closure.
std::string method(int i) {
    // The number goes into the doc line, the name and two expressions of the body, so no two
    // methods of a block share the same text.
    const std::string n = std::to_string(i);
    return "    /// Handles request " + n +
           ".\n"
           "    fn handle_" +
           n +
           "<'a, T: AsRef<str> + ?Sized>(&'a self, key: &T, limit: usize) -> Result<Vec<&'a str>, Error> {\n"
           "        let mut out = Vec::with_capacity(limit.min(16));\n"
           "        for (idx, entry) in self.entries.iter().enumerate() {\n"
           "            if idx >= limit { break; }\n"
           "            match entry.lookup(key.as_ref()) {\n"
           "                Some(v) if !v.is_empty() => out.push(v.as_str()),\n"
           "                Some(_) => continue,\n"
           "                None => return Err(Error::Missing { index: idx, name: format!(\"{}\", " +
           n +
           ") }),\n"
           "            }\n"
           "        }\n"
           "        let total: usize = out.iter().map(|s| s.len()).sum::<usize>() + " +
           n +
           ";\n"
           "        self.metrics.record(total as u64 * 2);\n"
           "        Ok(out)\n"
           "    }\n";
}

std::string impl_block(int methods) {
    std::string text = "#[doc = \"bench\"]\nimpl<S: Store + Send> Service for Handler<S> where S: Clone {\n";
    for (int i = 0; i < methods; ++i) text += method(i);
    return text + "}\n";
}

// Source text is built and lexed once, before the loop, so the timing covers expand_attribute and
// the release of its result, not the lexer.
void BM_ParsePrintImpl(benchmark::State& state) {
    pinlift::tok::SourceMap map;
    const auto tokens = pinlift::tok::lex(impl_block(static_cast<int>(state.range(0))), map);
    if (!tokens.ok()) {
        state.SkipWithError("fixture does not lex");
        return;
    }
    const pinlift::tok::TokenStream no_args;
    for (auto _ : state) {
        auto out = pinlift::expand_attribute(no_args, tokens.value());
        if (!out.ok()) {
            // After SkipWithError the loop must be left at once, hence the return; the temporary
            // string lives until the call is over.
            state.SkipWithError(std::string(out.error().text()).c_str());
            return;
        }
        // Keeps the optimizer from dropping an expansion whose result nothing else reads.
        benchmark::DoNotOptimize(out.value().data());
    }
    // N is the number of methods, so the linear fit gives a time per method.
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Counted after the loop, outside the timed part.
    const auto token_count = static_cast<double>(pinlift::tok::count_tokens(tokens.value()));
    state.counters["tokens"] = token_count;
    // kIsRate divides by the elapsed time: 500 tokens over 2000 iterations make 1000000, and in
    // half a second that reports 2000000 per second.
    state.counters["tokens_per_second"] =
        benchmark::Counter(token_count * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParsePrintImpl)->Arg(10)->Arg(100)->Arg(1000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
