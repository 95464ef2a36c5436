/*
 * Converts between UTF-8 and UTF-16 at the std::filesystem boundary; only the way in can report
 * failure, through an empty optional.
 */
#include "base/native_path.h"
#include "base/wide_text.h"

namespace brenvik {

std::optional<std::filesystem::path> filesystem_path(const std::string& text) {
    const std::optional<std::wstring> wide = wide_from_utf8(text);
    if (!wide) {
        return std::nullopt;
    }
    return std::filesystem::path(*wide);
}

std::string path_text(const std::filesystem::path& path) {
    return utf8_from_wide(path.native());
}

} // namespace brenvik
