#pragma once

#include "base/path_form.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

// Everything the tool search reads from the process, so tests can hand in their own.
struct DiscoveryContext {
    std::string program_path;            // argv[0] as the program was started
    std::string working_dir;             // absolute
    std::optional<std::string> path_env; // PATH, or nothing when unset
    PathStyle style = native_path_style();
};

// The real process's values; `argv0` is argv[0] of main.
DiscoveryContext current_discovery_context(const std::string& argv0);

// Looks for the file `name` next to the program, in the working directory, then along
// PATH; returns the path text it was found under, or nothing.
std::optional<std::string> find_tool(const std::string& name, const DiscoveryContext& context);

// The directories of a PATH value in search order. POSIX style splits at ":" and keeps an
// empty entry as "", the working directory; Windows style splits at ";" outside double
// quotes, drops the quotes and skips empty entries.
std::vector<std::string> split_search_path(std::string_view value, PathStyle style);

// The PATH part of find_tool alone: the first directory of context.path_env that holds
// `name` as an executable file (in Windows style, as any regular file), joined with `name`.
std::optional<std::string> find_on_search_path(const std::string& name,
                                               const DiscoveryContext& context);

struct ToolEntry {
    std::string key;                 // "chdman", "ziso", "maxcso", "bin2iso"
    std::optional<std::string> path; // where it was found
};

// The tool table: the four tools in fixed order.
class ToolTable {
public:
    ToolTable(); // all four missing
    explicit ToolTable(std::vector<ToolEntry> entries);

    const std::vector<ToolEntry>& entries() const { return entries_; }
    const std::optional<std::string>& path(std::string_view key) const;
    bool available(std::string_view key) const { return path(key).has_value(); }

private:
    std::vector<ToolEntry> entries_;
};

// Looks up TOOL_CHDMAN, TOOL_ZISO, TOOL_MAXCSO and TOOL_BIN2ISO (named for the context's
// platform) once each.
ToolTable discover_tools(const DiscoveryContext& context);

// "Tool detection results:" and one line per tool.
std::vector<std::string> detection_report(const ToolTable& tools);

} // namespace brenvik
