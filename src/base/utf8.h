#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brenvik {

// What stands at the start of a text read as UTF-8, by the Unicode standard's rules: no
// overlong forms, no surrogates, nothing above U+10FFFF.
struct Utf8Sequence {
    // The bytes of the well-formed sequence, or of the maximal ill-formed part (at least one),
    // which Unicode recommends to replace by one replacement character.
    std::size_t length = 0;
    bool well_formed = false;
    // Ill-formed only because the text ends inside the sequence.
    bool cut_off = false;
};

// `text` must not be empty.
Utf8Sequence utf8_sequence(std::string_view text);

// The code point that a well-formed sequence (as utf8_sequence found it) stands for.
char32_t utf8_code_point(std::string_view sequence);

// Appends `c`, a Unicode scalar value, in UTF-8.
void append_utf8(std::string& out, char32_t c);

// Calls `visit(bytes, code_point)` for each sequence of `text` in order: the code point of a
// well-formed sequence, nothing for an ill-formed part.
template <typename Visit> void walk_utf8(std::string_view text, Visit&& visit) {
    while (!text.empty()) {
        const Utf8Sequence sequence = utf8_sequence(text);
        const std::string_view bytes = text.substr(0, sequence.length);
        visit(bytes, sequence.well_formed ? std::optional(utf8_code_point(bytes)) : std::nullopt);
        text.remove_prefix(sequence.length);
    }
}

} // namespace brenvik
