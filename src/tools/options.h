#pragma once

#include "tools/tool_discovery.h"

#include <optional>
#include <string>
#include <vector>

namespace brenvik {

// Which controls the tools found allow: the keys of the formats and engines offered, in the
// order of their radio buttons, and the BIN2ISO button.
struct EnabledControls {
    std::vector<std::string> formats;
    std::vector<std::string> engines;
    bool bin2iso = false;
};
EnabledControls enabled_controls(const ToolTable& tools);

// The format and engine the window starts with, before the tools found move them.
std::string initial_format();
std::string initial_engine();

// The format and engine chosen at start; nothing means "keep the initial value".
std::optional<std::string> preselected_format(const ToolTable& tools);
std::optional<std::string> preselected_engine(const ToolTable& tools);

// The engine after the user clicked format `format`; nothing means unchanged.
std::optional<std::string> engine_after_format_click(std::string_view format);
// The format after the user clicked engine `engine` while `format` was chosen.
std::optional<std::string> format_after_engine_click(std::string_view engine,
                                                     std::string_view format);

} // namespace brenvik
