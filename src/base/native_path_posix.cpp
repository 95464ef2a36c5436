/*
 * Passes the bytes through unconverted in both directions, so the optional always holds a path.
 */
#include "base/native_path.h"

namespace brenvik {

std::optional<std::filesystem::path> filesystem_path(const std::string& text) {
    return std::filesystem::path(text);
}

std::string path_text(const std::filesystem::path& path) {
    return path.native();
}

} // namespace brenvik
