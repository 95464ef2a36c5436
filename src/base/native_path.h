#pragma once

#include <filesystem>
#include <optional>
#include <string>

// std::filesystem holds the platform's own text, UTF-16 on Windows, while this program holds
// WTF-8 there (wide_text.h) and the exact bytes elsewhere.
namespace brenvik {

// Nothing when the text is not WTF-8 that Windows could take.
std::optional<std::filesystem::path> filesystem_path(const std::string& text);

std::string path_text(const std::filesystem::path& path);

// The full path of this program's own file, as the system names it (Windows: in full
// Unicode; Linux: the bytes of /proc/self/exe); nothing where the system cannot say.
std::optional<std::string> own_program_file();

} // namespace brenvik
