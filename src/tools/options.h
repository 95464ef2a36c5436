#pragma once

#include "tools/tool_discovery.h"

#include <optional>
#include <string>

namespace brenvik {

inline constexpr std::string_view FORMAT_CHD = "chd";
inline constexpr std::string_view FORMAT_ZSO = "zso";
inline constexpr std::string_view FORMAT_CSO = "cso";
inline constexpr std::string_view ENGINE_ZISO = "ziso";
inline constexpr std::string_view ENGINE_MAXCSO = "maxcso";

// Which controls the tools found allow.
struct EnabledControls {
    bool format_chd = false;
    bool format_zso = false;
    bool format_cso = false;
    bool engine_ziso = false;
    bool engine_maxcso = false;
    bool bin2iso = false;
};
EnabledControls enabled_controls(const ToolTable& tools);

// The format and engine chosen at start; nothing means "keep the initial value".
std::optional<std::string> preselected_format(const ToolTable& tools);
std::optional<std::string> preselected_engine(const ToolTable& tools);

// The engine after the user clicked format `format`; nothing means unchanged.
std::optional<std::string> engine_after_format_click(std::string_view format);
// The format after the user clicked engine `engine` while `format` was chosen.
std::optional<std::string> format_after_engine_click(std::string_view engine,
                                                     std::string_view format);

} // namespace brenvik
