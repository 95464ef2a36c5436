#pragma once

#include "base/platform.h"

#include <string>
#include <string_view>

// The written form of paths, by text alone: nothing here asks the file system.
namespace brenvik {

enum class PathStyle { Posix, Windows };

// The style of the platform this program was built for.
constexpr PathStyle native_path_style() {
    return IS_WINDOWS ? PathStyle::Windows : PathStyle::Posix;
}

// "/" everywhere, and "\" too on Windows.
bool is_path_separator(char c, PathStyle style);

// Whether a Windows path begins with a drive ("C:x", "C:\x"); never on POSIX.
bool has_drive(std::string_view path, PathStyle style);

// Whether `path` does not depend on the process's working directory: it begins with a
// separator, or on Windows with a drive ("C:x" is taken against drive C's own directory).
bool is_rooted(std::string_view path, PathStyle style);

// Whether `path` names a directory as well as a file, so that it is not looked up along
// PATH: it holds a separator, or on Windows a drive.
bool has_directory_part(std::string_view path, PathStyle style);

// The platform's normal written form of a path: repeated separators collapsed (except a
// leading pair of slashes on POSIX and the leading pair of a network path on Windows),
// "." components dropped, ".." kept, a trailing separator dropped except at a root,
// "/" turned into "\" on Windows, and "" read as ".".
std::string normal_path(std::string_view path, PathStyle style);
std::string normal_path(std::string_view path);

// normal_path of a directory that is both opened and listed inside. Windows drops the
// blanks and dots that end a path's last component when it opens the path ("C:\isos "
// opens "C:\isos") but inside a longer path drops at most one dot and keeps the blanks
// ("C:\isos \*" lies in "isos "), so on Windows they are dropped here, and the form names one
// directory in both uses. A "\\?\" path, which Windows takes as it stands, keeps them, as
// does ".." and every POSIX path.
std::string normal_directory_path(std::string_view path, PathStyle style);
std::string normal_directory_path(std::string_view path);

// `dir` joined with `name` in normal written form; an empty `dir` or "." gives the
// bare `name`.
std::string join_path(std::string_view dir, std::string_view name, PathStyle style);
std::string join_path(std::string_view dir, std::string_view name);

// A path cut at its last separator. `dir` keeps its root ("/" for "/x", "C:\" for "C:\x",
// "C:" for "C:x") and is "" for a bare name; `name` is what follows the separator.
struct PathParts {
    std::string dir;
    std::string name;
};
PathParts split_last_component(std::string_view path, PathStyle style);

// The extension of a file name after skipping all leading dots: from the last dot of the
// rest on, or "" when the rest holds no dot (".iso" and "..iso" have none; ".game.iso" has
// ".iso").
std::string file_extension(std::string_view name);

} // namespace brenvik
