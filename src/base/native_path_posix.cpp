#include "base/native_path.h"

#include <system_error>

namespace brenvik {

std::optional<std::filesystem::path> filesystem_path(const std::string& text) {
    return std::filesystem::path(text);
}

std::string path_text(const std::filesystem::path& path) {
    return path.native();
}

// Systems without /proc (macOS, the BSDs) give nothing; macOS names files in UTF-8 only, so
// a path in text loses nothing there.
std::optional<std::string> own_program_file() {
    std::error_code failure;
    const std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", failure);
    if (failure) {
        return std::nullopt;
    }
    return file.native();
}

} // namespace brenvik
