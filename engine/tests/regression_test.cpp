// Inputs the fuzzers once failed on (engine/tests/regressions/TARGET/*), run through the same checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "../fuzz/harness.hpp"

namespace {

using Check = std::string (*)(const uint8_t*, size_t);

// Pairs a directory of kept inputs with the function that checks them. The function returns an
// empty string for an input that passes, and any other text is the failure.
struct Target {
    const char* dir;
    Check check;
};

// Names the target in test listings, which would otherwise show the struct's bytes.
void PrintTo(const Target& target, std::ostream* os) { *os << target.dir; }

// Binary mode hands the check the exact stored bytes, without the line-ending translation some
// platforms apply to text files.
std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Regression : public ::testing::TestWithParam<Target> {};

TEST_P(Regression, EveryKeptInputPassesItsTargetsChecks) {
    const std::filesystem::path dir = std::filesystem::path(PINLIFT_REGRESSION_DIR) / GetParam().dir;
    // Counted so that an empty directory fails instead of passing with nothing checked. A missing
    // directory fails as well, because the iterator's constructor throws.
    size_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::vector<uint8_t> bytes = read_bytes(entry.path());
        EXPECT_EQ(GetParam().check(bytes.data(), bytes.size()), "") << entry.path();
        ++inputs;
    }
    EXPECT_GT(inputs, 0u) << "no inputs in " << dir;
}

// The lambda names each case after its directory, so a single target can be picked with a test
// filter.
INSTANTIATE_TEST_SUITE_P(Fuzz, Regression,
                         ::testing::Values(Target{"source", pinlift::fuzz::check_source},
                                           Target{"wire", pinlift::fuzz::check_wire},
                                           Target{"tokens", pinlift::fuzz::check_tokens}),
                         [](const auto& info) { return std::string(info.param.dir); });

}  // namespace
