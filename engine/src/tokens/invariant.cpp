// The failure path of PL_INVARIANT.
#include "tokens/invariant.hpp"

#include <string>
#include <string_view>

namespace pinlift {

namespace {

// The path from the engine's source directory on: the rest is where a user's cargo unpacked it.
std::string_view engine_path(std::string_view file) {
    for (std::string_view root : {"engine/src/", "engine\\src\\"}) {
        const size_t at = file.rfind(root);
        if (at != std::string_view::npos) return file.substr(at + root.size());
    }
    return file;
}

}  // namespace

void invariant_failed(const char* check, const char* file, int line) {
    throw InternalError("check `" + std::string(check) + "` failed at " + std::string(engine_path(file)) + ":" +
                        std::to_string(line));
}

}  // namespace pinlift
