#include "base/utf8.h"

namespace brenvik {

namespace {
bool in_range(unsigned char c, unsigned char low, unsigned char high) {
    return c >= low && c <= high;
}
} // namespace

Utf8Sequence utf8_sequence(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return {1, true, false};
    }
    std::size_t length = 0;
    // Bounds for the second byte alone. Certain leads narrow them: E0 and F0 to shut out overlong
    // forms, ED surrogates, and F4 values above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (in_range(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (in_range(lead, 0xE0, 0xEF)) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (in_range(lead, 0xF0, 0xF4)) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {1, false, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= text.size()) {
            // E2 82 at the end of the text gives length 2 and cut_off.
            return {k, false, true};
        }
        if (!in_range(static_cast<unsigned char>(text[k]), low, high)) {
            // The offending byte is not counted, so it is examined again as a possible start: ED
            // A0 gives length 1.
            return {k, false, false};
        }
        // Later bytes may take the full continuation range.
        low = 0x80;
        high = 0xBF;
    }
    return {length, true, false};
}

char32_t utf8_code_point(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) {
        return lead;
    }
    // The mask strips the lead's length bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // C3 9F gives 3, then 3 * 64 + 0x1F = U+00DF.
    char32_t c = lead & (0x7F >> sequence.size());
    for (std::size_t k = 1; k < sequence.size(); ++k) {
        c = (c << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
    }
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // The reverse split: U+00DF gives C0 | 3 and 80 | 1F, so C3 9F.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::optional<char16_t> wtf8_surrogate(std::string_view text) {
    if (text.size() < 3 || static_cast<unsigned char>(text[0]) != 0xED ||
        !in_range(static_cast<unsigned char>(text[1]), 0xA0, 0xBF) ||
        !in_range(static_cast<unsigned char>(text[2]), 0x80, 0xBF)) {
        return std::nullopt;
    }
    return static_cast<char16_t>(utf8_code_point(text.substr(0, 3)));
}

std::string shown_utf8(std::string_view text, NameForm form) {
    constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        if (form == NameForm::Wtf8 && wtf8_surrogate(text)) {
            shown += REPLACEMENT;
            text.remove_prefix(3);
            continue;
        }
        const Utf8Sequence sequence = utf8_sequence(text);
        shown += sequence.well_formed ? text.substr(0, sequence.length) : REPLACEMENT;
        text.remove_prefix(sequence.length);
    }
    return shown;
}

} // namespace brenvik
