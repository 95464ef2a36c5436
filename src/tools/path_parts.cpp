/*
 * Cuts a path into directory and name by its text alone, without asking the file system. A Windows
 * drive prefix is set aside first, so that it stays with the directory even when no separator
 * follows.
 */
#include "tools/path_parts.h"

namespace brenvik {

bool is_path_separator(char c, PathStyle style) {
    return c == '/' || (style == PathStyle::Windows && c == '\\');
}

namespace {

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

PathParts split_last_component(std::string_view path, PathStyle style) {
    const std::size_t drive_length = (style == PathStyle::Windows && path.size() >= 2 &&
                                      is_ascii_letter(path[0]) && path[1] == ':')
                                         ? 2
                                         : 0;
    std::size_t last = std::string_view::npos;
    for (std::size_t i = drive_length; i < path.size(); ++i) {
        if (is_path_separator(path[i], style)) {
            last = i;
        }
    }
    if (last == std::string_view::npos) {
        return {std::string(path.substr(0, drive_length)), std::string(path.substr(drive_length))};
    }
    // A run of separators counts as one cut: "a//b" gives "a" and "b".
    std::size_t dir_end = last;
    while (dir_end > drive_length && is_path_separator(path[dir_end - 1], style)) {
        --dir_end;
    }
    // Only the root was left in front of the name: keep one separator so "/x" lies in "/".
    if (dir_end == drive_length) {
        // For "C:\x" both dir_end and drive_length are 2, so dir_end becomes 3 and the directory
        // is "C:\", not the drive-relative "C:".
        dir_end = drive_length + 1;
    }
    return {std::string(path.substr(0, dir_end)), std::string(path.substr(last + 1))};
}

} // namespace brenvik
