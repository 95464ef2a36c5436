#pragma once

#include "base/platform.h"

#include <array>
#include <string>
#include <string_view>

namespace brenvik {

inline constexpr std::string_view KEY_CHDMAN = "chdman";
inline constexpr std::string_view KEY_ZISO = "ziso";
inline constexpr std::string_view KEY_MAXCSO = "maxcso";
inline constexpr std::string_view KEY_BIN2ISO = "bin2iso";

// The tool keys in the order of the tool table and of the detection report.
inline constexpr std::array<std::string_view, 4> TOOL_KEYS = {KEY_CHDMAN, KEY_ZISO, KEY_MAXCSO,
                                                              KEY_BIN2ISO};

// A tool's file name: `base` with ".exe" on Windows, unchanged elsewhere.
std::string _tool_name(std::string_view base, bool is_windows = IS_WINDOWS);

extern const std::string TOOL_CHDMAN;
extern const std::string TOOL_ZISO;
extern const std::string TOOL_MAXCSO;
extern const std::string TOOL_BIN2ISO;

} // namespace brenvik
