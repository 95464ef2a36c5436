#pragma once

#include <optional>
#include <string>
#include <string_view>

// Windows takes and gives UTF-16 at its "W" calls; the rest of the program holds UTF-8.
namespace brenvik {

// Nothing when `text` is not valid UTF-8 (or too long for one Win32 call).
std::optional<std::wstring> wide_from_utf8(std::string_view text);

// Unpaired surrogates, which Windows accepts in file names, come out as U+FFFD.
std::string utf8_from_wide(std::wstring_view text);

// The system's own text for a Win32 error code, without its line end.
std::string system_message(unsigned long error);

} // namespace brenvik
