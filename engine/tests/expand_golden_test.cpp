// Golden expansions: every expand/NAME.rs run through pinlift-expand must print expand/NAME.expanded.
// PINLIFT_BLESS=1 rewrites the expected files after a deliberate change.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pinlift {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    // A file that cannot be opened reads as an empty string, so the test checks first that it
    // exists.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tool's standard output and standard error together, as a user reads them.
std::string expand_file(const fs::path& input) {
    // The quotes keep a path with blanks as one shell word.
    const std::string command = std::string("'") + PINLIFT_EXPAND_BINARY + "' '" + input.string() + "' 2>&1";
    std::string out;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "cannot run pinlift-expand";
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // The exit status is dropped: an input whose expansion fails is recorded by the text it
    // prints.
    pclose(pipe);
    return out;
}

std::vector<fs::path> golden_inputs() {
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(PINLIFT_GOLDEN_DIR)) {
        if (entry.path().extension() == ".rs") inputs.push_back(entry.path());
    }
    // The order of `directory_iterator` is unspecified; sorting gives the same order on each run.
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

TEST(ExpandGolden, EveryInputExpandsAsRecorded) {
    // Set is enough: the value is not read, so an empty one or `0` also rewrites the files.
    const bool bless = std::getenv("PINLIFT_BLESS") != nullptr;
    const std::vector<fs::path> inputs = golden_inputs();
    // An empty directory would otherwise pass with nothing compared.
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        const fs::path expected_path = fs::path(input).replace_extension(".expanded");
        const std::string actual = expand_file(input);
        if (bless) {
            std::ofstream(expected_path, std::ios::binary) << actual;
            continue;
        }
        ASSERT_TRUE(fs::exists(expected_path)) << expected_path << " is missing; run with PINLIFT_BLESS=1";
        // A mismatch is recorded and the loop goes on, while a missing file stops the test.
        EXPECT_EQ(read_file(expected_path), actual) << "for " << input.filename();
    }
}

}  // namespace
}  // namespace pinlift
