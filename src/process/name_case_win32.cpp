#include "base/utf8.h"
#include "base/wide_text.h"
#include "process/name_case.h"

#include <vector>
#include <windows.h>

namespace brenvik {

namespace {

// A stretch of a name that is all well-formed UTF-8, or all ill-formed bytes.
struct Stretch {
    std::string_view bytes;
    bool well_formed;
};

std::vector<Stretch> stretches(std::string_view name) {
    std::vector<Stretch> found;
    walk_utf8(name, [&found](std::string_view bytes, std::optional<char32_t> code_point) {
        const bool well_formed = code_point.has_value();
        if (!found.empty() && found.back().well_formed == well_formed) {
            Stretch& last = found.back();
            last.bytes = std::string_view(last.bytes.data(), last.bytes.size() + bytes.size());
        } else {
            found.push_back({bytes, well_formed});
        }
    });
    return found;
}

// `text` is well-formed UTF-8 and not empty.
CaseFoldResult upper_cased(std::string_view text) {
    const std::optional<std::wstring> wide = wide_from_utf8(text);
    if (!wide) {
        return CaseFoldFailure{"the path is too long to change its letter case"};
    }
    // Without LCMAP_LINGUISTIC_CASING the mapping follows the file system's rules, not those
    // of a language.
    const int length = static_cast<int>(wide->size());
    const int mapped_length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide->data(),
                                            length, nullptr, 0, nullptr, nullptr, 0);
    std::wstring mapped(static_cast<std::size_t>(mapped_length), L'\0');
    if (mapped_length == 0 ||
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide->data(), length, mapped.data(),
                      mapped_length, nullptr, nullptr, 0) == 0) {
        return CaseFoldFailure{"Windows cannot change the letter case of the path: " +
                               system_message(GetLastError())};
    }
    return utf8_from_wide(mapped);
}

} // namespace

// Windows maps UTF-16 alone, so each well-formed stretch goes through it by itself and the
// bytes that are not UTF-8 stay between them.
CaseFoldResult fold_name_case(std::string_view name) {
    std::string folded;
    for (const Stretch& stretch : stretches(name)) {
        if (!stretch.well_formed) {
            folded += stretch.bytes;
            continue;
        }
        CaseFoldResult mapped = upper_cased(stretch.bytes);
        const auto* text = std::get_if<std::string>(&mapped);
        if (text == nullptr) {
            return mapped;
        }
        folded += *text;
    }
    return folded;
}

} // namespace brenvik
