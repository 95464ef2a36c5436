#include "browser/name_order.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>
#include <utility>

namespace brenvik {

namespace {

// Decodes a file name, which on POSIX systems is any sequence of bytes. Each byte of an
// ill-formed sequence becomes the lone surrogate U+DC00 + byte (U+DC80 to U+DCFF), as Python's
// "surrogateescape" does: valid UTF-8 never yields a surrogate, so distinct names stay
// distinct, and the key depends on the bytes alone, which keeps the order deterministic.
icu::UnicodeString decode_name(const std::string& name) {
    icu::UnicodeString text;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0) {
            text.append(c);
            continue;
        }
        for (std::int32_t k = start; k < i; ++k) {
            text.append(static_cast<char16_t>(0xDC00 + bytes[k]));
        }
    }
    return text;
}

} // namespace

std::vector<std::size_t> name_order(const std::vector<std::string>& names) {
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Most directories the program starts in hold no images at all; ICU's locale data is
    // not worth opening to order fewer than two names.
    if (names.size() < 2) {
        return order;
    }
    // The root locale keeps the order independent of the user's language: a Turkish
    // locale would otherwise lower "I" to a dotless i.
    const icu::Locale& root = icu::Locale::getRoot();
    std::vector<icu::UnicodeString> keys;
    keys.reserve(names.size());
    for (const std::string& name : names) {
        icu::UnicodeString key = decode_name(name);
        key.toLower(root);
        keys.push_back(std::move(key));
    }
    // Code point order rather than the UTF-16 code unit order of compare(), which would
    // put characters above the surrogates (U+E000 and up) after supplementary ones.
    std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) {
        return keys[a].compareCodePointOrder(keys[b]) < 0;
    });
    return order;
}

} // namespace brenvik
