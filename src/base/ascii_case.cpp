/*
 * Changes ASCII letters by their offset within the alphabet, byte by byte in a copy of the text;
 * bytes of a multi-byte UTF-8 character fall outside both ranges and stay intact.
 */
#include "base/ascii_case.h"

#include <algorithm>

namespace brenvik {

namespace {

std::string transformed(std::string_view text, char (*change)(char)) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), change);
    return out;
}

} // namespace

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string ascii_lower(std::string_view text) {
    // The type of `change` selects the char overload.
    return transformed(text, ascii_lower);
}

std::string ascii_upper(std::string_view text) {
    return transformed(text, ascii_upper);
}

} // namespace brenvik
