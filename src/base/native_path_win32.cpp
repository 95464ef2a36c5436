#include "base/native_path.h"
#include "base/wide_text.h"

#include <windows.h>

namespace brenvik {

std::optional<std::filesystem::path> filesystem_path(const std::string& text) {
    const std::optional<std::wstring> wide = wide_from_wtf8(text);
    if (!wide) {
        return std::nullopt;
    }
    return std::filesystem::path(*wide);
}

std::string path_text(const std::filesystem::path& path) {
    return wtf8_from_wide(path.native());
}

std::optional<std::string> own_program_file() {
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
        if (length == 0) {
            return std::nullopt;
        }
        // A path that does not fit is cut to the buffer's size, which is then full.
        if (length < file.size()) {
            file.resize(length);
            return utf8_from_wide(file);
        }
        file.resize(file.size() * 2);
    }
}

} // namespace brenvik
