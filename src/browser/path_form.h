#pragma once

#include <string>
#include <string_view>

namespace brenvik {

enum class PathStyle { Posix, Windows };

// The style of the platform this program was built for.
PathStyle native_path_style();

// The platform's normal written form of a path: repeated separators collapsed (except a
// leading pair of slashes on POSIX and the leading pair of a network path on Windows),
// "." components dropped, ".." kept, a trailing separator dropped except at a root,
// "/" turned into "\" on Windows, and "" read as ".".
std::string normal_path(std::string_view path, PathStyle style);
std::string normal_path(std::string_view path);

// `dir` joined with `name` in normal written form; an empty `dir` or "." gives the
// bare `name`.
std::string join_path(std::string_view dir, std::string_view name, PathStyle style);
std::string join_path(std::string_view dir, std::string_view name);

} // namespace brenvik
