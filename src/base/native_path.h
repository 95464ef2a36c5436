#pragma once

#include <filesystem>
#include <optional>
#include <string>

// std::filesystem holds the platform's own text, UTF-16 on Windows, while this program holds
// UTF-8 there and the exact bytes elsewhere.
namespace brenvik {

// Nothing when the text is not UTF-8 that Windows could take.
std::optional<std::filesystem::path> filesystem_path(const std::string& text);

std::string path_text(const std::filesystem::path& path);

} // namespace brenvik
