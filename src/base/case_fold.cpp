/*
 * Folds UTF-8 text one code point at a time: a scan of the range table gives the folded letter,
 * and a code point in no range keeps its own bytes.
 */
#include "base/case_fold.h"

#include "base/utf8.h"

namespace brenvik {

namespace {

// A range either shifts every code point in it by `offset`, or, where capital and small
// letters alternate, only those of the same parity as `first`.
struct FoldRange {
    char32_t first;
    char32_t last;
    int offset;
    bool alternating;
};

// The ranges do not overlap, so the first match is the only one.
constexpr FoldRange FOLD_RANGES[] = {
    {0x0041, 0x005A, 32, false},   {0x00C0, 0x00D6, 32, false},   {0x00D8, 0x00DE, 32, false},
    {0x0100, 0x012F, 1, true},     {0x0132, 0x0137, 1, true},     {0x0139, 0x0148, 1, true},
    {0x014A, 0x0177, 1, true},     {0x0178, 0x0178, -121, false}, {0x0179, 0x017E, 1, true},
    {0x017F, 0x017F, -268, false}, {0x0386, 0x0386, 38, false},   {0x0388, 0x038A, 37, false},
    {0x038C, 0x038C, 64, false},   {0x038E, 0x038F, 63, false},   {0x0391, 0x03A1, 32, false},
    {0x03A3, 0x03AB, 32, false},   {0x03C2, 0x03C2, 1, false},    {0x0400, 0x040F, 80, false},
    {0x0410, 0x042F, 32, false},   {0x0460, 0x0481, 1, true},     {0x048A, 0x04BF, 1, true},
    {0x04C0, 0x04C0, 15, false},   {0x04C1, 0x04CE, 1, true},     {0x04D0, 0x052F, 1, true},
    {0x0531, 0x0556, 48, false},   {0x1E00, 0x1E95, 1, true},     {0x1E9E, 0x1E9E, -7615, false},
    {0x1EA0, 0x1EFF, 1, true},     {0xFF21, 0xFF3A, 32, false},
};

char32_t fold_code_point(char32_t c) {
    for (const FoldRange& range : FOLD_RANGES) {
        if (c >= range.first && c <= range.last) {
            // In the range from U+0139, U+0139 becomes U+013A, while U+013A, at distance 1, stays.
            if (range.alternating && (c - range.first) % 2 != 0) {
                return c;
            }
            // Offsets can be negative: U+0178 less 121 gives U+00FF.
            return static_cast<char32_t>(static_cast<int>(c) + range.offset);
        }
    }
    return c;
}

} // namespace

std::string fold_case(std::string_view text) {
    std::string folded;
    // Enough for the result, as no entry lengthens a character's UTF-8 form; U+1E9E even shrinks
    // from three bytes to two.
    folded.reserve(text.size());
    walk_utf8(text, [&folded](std::string_view bytes, std::optional<char32_t> c) {
        // Where the walk gives no code point, the bytes are copied as they stand.
        if (c && fold_code_point(*c) != *c) {
            append_utf8(folded, fold_code_point(*c));
        } else {
            folded += bytes;
        }
    });
    return folded;
}

} // namespace brenvik
