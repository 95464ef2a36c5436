#pragma once

#include <cstddef>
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

} // namespace brenvik
