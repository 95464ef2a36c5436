#pragma once

#include "base/platform.h"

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

// Appends `c`, a Unicode scalar value, in UTF-8; a surrogate, which UTF-8 has no form for,
// comes out in the three bytes WTF-8 gives it.
void append_utf8(std::string& out, char32_t c);

// How the program holds the names the system hands it: on POSIX as their own bytes, on
// Windows as WTF-8, UTF-8 that also spells the unpaired surrogates a Windows name may hold
// (wide_text.h).
enum class NameForm { Bytes, Wtf8 };

constexpr NameForm native_name_form() {
    return IS_WINDOWS ? NameForm::Wtf8 : NameForm::Bytes;
}

// The unpaired surrogate that `text` begins with in WTF-8's three bytes (0xED, one of 0xA0 to
// 0xBF, one of 0x80 to 0xBF), which UTF-8 takes for an ill-formed part; nothing otherwise.
std::optional<char16_t> wtf8_surrogate(std::string_view text);

// `text` as well-formed UTF-8 to show: each ill-formed part (utf8_sequence) becomes U+FFFD. In
// NameForm::Wtf8 the three bytes of an unpaired surrogate become one U+FFFD, as Windows shows
// such a name; taken as bytes, they are three ill-formed parts.
std::string shown_utf8(std::string_view text, NameForm form = native_name_form());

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
