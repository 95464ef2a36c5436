#pragma once

#include <optional>
#include <string>
#include <string_view>

// Windows takes and gives UTF-16 at its "W" calls; the rest of the program holds UTF-8, and
// paths as WTF-8: a Windows name may hold an unpaired surrogate, which UTF-8 cannot spell and
// WTF-8 spells in three bytes of its own (utf8.h), so that such a name still names its file.
namespace brenvik {

// Nothing when `text` is not valid UTF-8 (or too long for one Win32 call).
std::optional<std::wstring> wide_from_utf8(std::string_view text);

// The same for WTF-8, for paths. A surrogate pair has the four-byte form of its code point
// alone, so its two surrogates spelled apart give nothing, as does what is not WTF-8.
std::optional<std::wstring> wide_from_wtf8(std::string_view text);

// Unpaired surrogates, which Windows accepts in file names, come out as U+FFFD: for text
// that is shown, never for a path.
std::string utf8_from_wide(std::wstring_view text);

// Unpaired surrogates come out in WTF-8, so that wide_from_wtf8 gives back `text` unit for
// unit: for paths.
std::string wtf8_from_wide(std::wstring_view text);

// The system's own text for a Win32 error code, without its line end.
std::string system_message(unsigned long error);

} // namespace brenvik
