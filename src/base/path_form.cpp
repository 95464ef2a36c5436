#include "base/path_form.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace brenvik {

namespace {

bool is_ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Appends the components of `rest` to `out`, separated by `sep`, leaving out empty and "."
// components. ".." is kept: resolving it needs the file system, since the component
// before it may be a symbolic link.
void append_components(std::string& out, std::string_view rest, char sep) {
    bool need_sep = false;
    std::size_t pos = 0;
    while (pos <= rest.size()) {
        std::size_t end = rest.find(sep, pos);
        if (end == std::string_view::npos) {
            end = rest.size();
        }
        const std::string_view part = rest.substr(pos, end - pos);
        if (!part.empty() && part != ".") {
            if (need_sep) {
                out += sep;
            }
            out += part;
            need_sep = true;
        }
        pos = end + 1;
    }
}

std::string normal_posix(std::string_view path) {
    const std::size_t leading = path.find_first_not_of('/');
    const std::size_t slashes = leading == std::string_view::npos ? path.size() : leading;
    // POSIX leaves the meaning of exactly two leading slashes to the system, so they are
    // kept; three or more mean the root.
    std::string out = slashes == 2 ? "//" : slashes > 0 ? "/" : "";
    append_components(out, path.substr(slashes), '/');
    return out.empty() ? "." : out;
}

// Puts into `prefix` the part of a Windows path (already with backslashes only) that makes
// it absolute or ties it to a drive, "\\server\share\", "C:\", "C:", "\" or nothing, and
// returns the rest. A share's root always ends in its separator, so "\\server\share" and
// "\\server\share\" have one written form.
std::string_view windows_prefix(std::string_view path, std::string& prefix) {
    const std::size_t leading = path.find_first_not_of('\\');
    const std::size_t slashes = leading == std::string_view::npos ? path.size() : leading;
    if (slashes == 2) {
        // A network path: the server and share names are taken as they stand, so that
        // device paths such as "\\.\pipe\x" and "\\?\C:\x" keep their "." and "?".
        std::string_view rest = path.substr(2);
        const std::size_t server_end = rest.find('\\');
        prefix = "\\\\";
        prefix += rest.substr(0, server_end);
        if (server_end == std::string_view::npos) {
            return {};
        }
        const std::size_t share_start = rest.find_first_not_of('\\', server_end);
        if (share_start == std::string_view::npos) {
            return {};
        }
        rest = rest.substr(share_start);
        const std::size_t share_end = rest.find('\\');
        prefix += '\\';
        prefix += rest.substr(0, share_end);
        prefix += '\\';
        return share_end == std::string_view::npos ? std::string_view{} : rest.substr(share_end);
    }
    if (slashes > 0) {
        // Not from a literal: GCC 12 at -O3, with this inlined into normal_directory_path,
        // takes that copy for one between overlapping bytes and fails the Release build.
        prefix.assign(1, '\\');
        return path.substr(slashes);
    }
    if (has_drive(path, PathStyle::Windows)) {
        // Through a std::string: GCC 12 at -O3 takes the string_view assignment for a read of
        // uninitialised bytes and fails the Release build.
        prefix = std::string(path.substr(0, 2));
        if (path.size() > 2 && path[2] == '\\') {
            prefix += '\\';
        }
        return path.substr(2);
    }
    prefix.clear();
    return path;
}

std::string normal_windows(std::string_view path) {
    std::string text(path);
    for (char& c : text) {
        if (c == '/') {
            c = '\\';
        }
    }
    std::string out;
    const std::string_view rest = windows_prefix(text, out);
    append_components(out, rest, '\\');
    return out.empty() ? "." : out;
}

} // namespace

bool is_path_separator(char c, PathStyle style) {
    return c == '/' || (style == PathStyle::Windows && c == '\\');
}

bool has_drive(std::string_view path, PathStyle style) {
    return style == PathStyle::Windows && path.size() >= 2 && is_ascii_letter(path[0]) &&
           path[1] == ':';
}

bool is_rooted(std::string_view path, PathStyle style) {
    return (!path.empty() && is_path_separator(path[0], style)) || has_drive(path, style);
}

bool has_directory_part(std::string_view path, PathStyle style) {
    return std::any_of(path.begin(), path.end(),
                       [style](char c) { return is_path_separator(c, style); }) ||
           has_drive(path, style);
}

std::string normal_path(std::string_view path, PathStyle style) {
    return style == PathStyle::Windows ? normal_windows(path) : normal_posix(path);
}

std::string normal_path(std::string_view path) {
    return normal_path(path, native_path_style());
}

std::string normal_directory_path(std::string_view path, PathStyle style) {
    std::string out = normal_path(path, style);
    if (style != PathStyle::Windows) {
        return out;
    }
    std::string prefix;
    std::string rest(windows_prefix(out, prefix));
    if (prefix.starts_with("\\\\?\\")) {
        return out;
    }
    // A component of blanks and dots alone goes with its separator and may leave another
    // such ending last: "C:\x \ ." opens "C:\x".
    for (;;) {
        const std::size_t separator = rest.rfind('\\');
        const std::size_t start = separator == std::string::npos ? 0 : separator + 1;
        const std::string_view name = std::string_view(rest).substr(start);
        if (name.empty() || name == "..") {
            break;
        }
        const std::size_t kept = name.find_last_not_of(" .");
        if (kept == std::string_view::npos) {
            rest.resize(separator == std::string::npos ? 0 : separator);
        } else if (start + kept + 1 < rest.size()) {
            rest.resize(start + kept + 1);
        } else {
            break;
        }
    }
    return normal_path(prefix + rest, style);
}

std::string normal_directory_path(std::string_view path) {
    return normal_directory_path(path, native_path_style());
}

std::string join_path(std::string_view dir, std::string_view name, PathStyle style) {
    std::string out = normal_path(dir, style);
    if (out == ".") {
        return std::string(name);
    }
    const char sep = style == PathStyle::Windows ? '\\' : '/';
    // A root already ends in its separator, and "C:" names the drive's current directory,
    // which a separator would turn into the drive's root.
    const bool drive_relative = out.size() == 2 && has_drive(out, style);
    if (out.back() != sep && !drive_relative) {
        out += sep;
    }
    out += name;
    return out;
}

std::string join_path(std::string_view dir, std::string_view name) {
    return join_path(dir, name, native_path_style());
}

PathParts split_last_component(std::string_view path, PathStyle style) {
    const std::size_t drive_length = has_drive(path, style) ? 2 : 0;
    std::size_t last = std::string_view::npos;
    for (std::size_t i = drive_length; i < path.size(); ++i) {
        if (is_path_separator(path[i], style)) {
            last = i;
        }
    }
    if (last == std::string_view::npos) {
        return {std::string(path.substr(0, drive_length)), std::string(path.substr(drive_length))};
    }
    std::size_t dir_end = last;
    while (dir_end > drive_length && is_path_separator(path[dir_end - 1], style)) {
        --dir_end;
    }
    // Only the root was left in front of the name: keep one separator so "/x" lies in "/".
    if (dir_end == drive_length) {
        dir_end = drive_length + 1;
    }
    return {std::string(path.substr(0, dir_end)), std::string(path.substr(last + 1))};
}

std::string file_extension(std::string_view name) {
    const std::size_t start = name.find_first_not_of('.');
    if (start == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = name.substr(start);
    const std::size_t dot = rest.rfind('.');
    return dot == std::string_view::npos ? std::string{} : std::string(rest.substr(dot));
}

} // namespace brenvik
