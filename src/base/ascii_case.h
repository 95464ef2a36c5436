#pragma once

#include <string>
#include <string_view>

// The letter case of ASCII, for names and words the program itself compares: extensions,
// formats, codeset names.
namespace brenvik {

// ASCII letters only; every other byte stays as it is, whatever the locale.
char ascii_lower(char c);
char ascii_upper(char c);
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

} // namespace brenvik
