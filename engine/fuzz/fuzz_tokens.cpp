// libFuzzer entry: every input through pinlift::fuzz::check_tokens; a failed property aborts.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string failure = pinlift::fuzz::check_tokens(data, size);
    if (failure.empty()) return 0;
    std::fprintf(stderr, "property failed: %s\n", failure.c_str());
    std::abort();
}
