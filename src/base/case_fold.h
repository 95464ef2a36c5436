#pragma once

#include <string>
#include <string_view>

// Letter case, the one set of rules for every comparison that ignores it.
namespace brenvik {

// ASCII letters only; every other byte stays as it is, whatever the locale.
char ascii_lower(char c);
char ascii_upper(char c);
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

// Unicode's simple case folding for the letters of the alphabets most file names are written
// in (ASCII, Latin, Greek, Cyrillic, Armenian, fullwidth Latin); other text is kept as it is,
// and so are bytes that are not UTF-8: a POSIX file name may hold any.
std::string fold_case(std::string_view text);

} // namespace brenvik
