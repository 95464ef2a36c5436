/*
 * Finds the external tools and keeps the path of each, or its absence, in a table. For every key,
 * discovery looks beside the program, then in the working directory, then along the search path,
 * and the first hit wins. What it needs to know of the process comes in through a
 * DiscoveryContext. Each candidate has two forms: a host path that is only probed, and the text in
 * the context's style that is returned.
 */
#include "tools/tool_discovery.h"

#include "tools/file_probe.h"
#include "tools/tool_names.h"

#include <algorithm>
#include <utility>

namespace brenvik {

namespace {

// The host's text for `path`, relative paths taken against the context's working
// directory rather than the process's.
std::string host_path(std::string_view path, const DiscoveryContext& context) {
    if (is_rooted(path, context.style)) {
        return std::string(path);
    }
    return join_path(context.working_dir, path, native_path_style());
}

// Joins in the host's own style because the result is meant for probing, whatever style the
// context describes.
std::string host_path(std::string_view dir, std::string_view name,
                      const DiscoveryContext& context) {
    return host_path(join_path(dir, name, native_path_style()), context);
}

// The program's directory, absolute and with symbolic links resolved. When the program
// file itself cannot be resolved, its directory still can be; when neither can, nothing
// lies there to be found.
std::optional<std::string> program_directory(const DiscoveryContext& context) {
    // A program path without a directory part says nothing of where the file lies, so the working
    // directory is taken.
    if (!has_directory_part(context.program_path, context.style)) {
        return file_probe::resolved_path(host_path(".", context));
    }
    const std::string program = host_path(context.program_path, context);
    if (const auto resolved = file_probe::resolved_path(program)) {
        return split_last_component(*resolved, native_path_style()).dir;
    }
    const std::string dir = split_last_component(program, context.style).dir;
    return file_probe::resolved_path(dir.empty() ? "." : dir);
}

} // namespace

DiscoveryContext current_discovery_context(const std::string& argv0) {
    DiscoveryContext context;
    context.program_path = argv0;
    // A working directory that cannot be named is still the process's own, which "."
    // reaches.
    context.working_dir = file_probe::working_directory().value_or(".");
    // Kept optional, so an unset variable stays distinct from an empty one.
    context.path_env = file_probe::search_path_variable();
    return context;
}

// POSIX keeps empty entries: "a::b" gives "a", "" and "b", and an empty value gives one empty
// entry. Windows drops them, and there quotes are removed but shield a semicolon, so "C:\a;b";D:\c
// gives C:\a;b and D:\c.
std::vector<std::string> split_search_path(std::string_view value, PathStyle style) {
    std::vector<std::string> dirs;
    if (style == PathStyle::Posix) {
        std::size_t start = 0;
        while (true) {
            const std::size_t end = value.find(':', start);
            // For the last entry end is npos, and substr cuts the oversized count down to what is
            // left.
            dirs.emplace_back(value.substr(start, end - start));
            if (end == std::string_view::npos) {
                break;
            }
            start = end + 1;
        }
        return dirs;
    }
    std::string entry;
    bool quoted = false;
    for (const char c : value) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            if (!entry.empty()) {
                dirs.push_back(entry);
            }
            entry.clear();
        } else {
            entry += c;
        }
    }
    if (!entry.empty()) {
        dirs.push_back(entry);
    }
    return dirs;
}

std::optional<std::string> find_on_search_path(const std::string& name,
                                               const DiscoveryContext& context) {
    if (!context.path_env) {
        return std::nullopt;
    }
    for (const std::string& dir : split_search_path(*context.path_env, context.style)) {
        const std::string candidate = host_path(dir, name, context);
        // Windows has no executable permission: any regular file is started.
        const bool hit = context.style == PathStyle::Windows
                             ? file_probe::is_regular_file(candidate)
                             : file_probe::is_executable_file(candidate);
        if (hit) {
            // The directory is given back as the search path wrote it: a relative entry is probed
            // against the working directory but stays relative in the result.
            return join_path(dir, name, context.style);
        }
    }
    return std::nullopt;
}

// The first two places ask only for a regular file; execute permission is checked on the search
// path alone, and only in POSIX style.
std::optional<std::string> find_tool(const std::string& name, const DiscoveryContext& context) {
    if (const auto dir = program_directory(context)) {
        if (file_probe::is_regular_file(host_path(*dir, name, context))) {
            return join_path(*dir, name, context.style);
        }
    }
    if (file_probe::is_regular_file(host_path(name, context))) {
        return name;
    }
    return find_on_search_path(name, context);
}

// Before any discovery the table already has an entry for each key, without a path, so it reads as
// "nothing found".
ToolTable::ToolTable() {
    for (const std::string_view key : TOOL_KEYS) {
        entries_.push_back({std::string(key), std::nullopt});
    }
}

ToolTable::ToolTable(std::vector<ToolEntry> entries) : entries_(std::move(entries)) {}

const std::optional<std::string>& ToolTable::path(std::string_view key) const {
    // The result is a reference, so an unknown key needs an empty value that outlives the call.
    // Callers cannot tell such a key from a tool that was not found.
    static const std::optional<std::string> missing;
    const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                    [key](const ToolEntry& e) { return e.key == key; });
    return entry == entries_.end() ? missing : entry->path;
}

ToolTable discover_tools(const DiscoveryContext& context) {
    const bool is_windows = context.style == PathStyle::Windows;
    std::vector<ToolEntry> entries;
    for (const std::string_view key : TOOL_KEYS) {
        // A tool that is not found still gets its entry, which is what lets the detection report
        // list it as missing.
        entries.push_back({std::string(key), find_tool(_tool_name(key, is_windows), context)});
    }
    return ToolTable(std::move(entries));
}

std::vector<std::string> detection_report(const ToolTable& tools) {
    std::vector<std::string> lines{"Tool detection results:"};
    for (const ToolEntry& entry : tools.entries()) {
        if (entry.path) {
            lines.push_back("  [OK]   " + entry.key + ": " + *entry.path);
        } else {
            lines.push_back("  [MISS] " + entry.key + ": not found");
        }
    }
    return lines;
}

} // namespace brenvik
