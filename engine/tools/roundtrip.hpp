// The `--roundtrip` check: every trait and impl block parses and prints back token for token.
#pragma once

#include <string>
#include <vector>

namespace pinlift::tools {

// Checks every file, prints one line per failure and the summary line; returns the exit status.
int run_roundtrip(const std::vector<std::string>& paths);

}  // namespace pinlift::tools
