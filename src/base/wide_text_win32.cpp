#include "base/utf8.h"
#include "base/wide_text.h"

#include <algorithm>
#include <climits>
#include <windows.h>

namespace brenvik {

std::optional<std::wstring> wide_from_utf8(std::string_view text) {
    // MultiByteToWideChar fails on a zero length, so empty text would otherwise be taken for
    // invalid.
    if (text.empty()) {
        return std::wstring();
    }
    if (text.size() > INT_MAX) {
        return std::nullopt;
    }
    const int length = static_cast<int>(text.size());
    const int wide_length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (wide_length == 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(),
                        wide_length);
    return wide;
}

std::string utf8_from_wide(std::wstring_view text) {
    std::string utf8;
    // Converted in slices so that no length passed to Windows exceeds an int; a slice never
    // ends between the two halves of a surrogate pair.
    constexpr std::size_t slice = 1 << 24;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t count = std::min(slice, text.size() - start);
        // With 2^24 + 1 units and a high surrogate at index 2^24 - 1, the first slice takes 2^24 -
        // 1 units and the second takes the whole pair.
        if (start + count < text.size() && IS_HIGH_SURROGATE(text[start + count - 1])) {
            --count;
        }
        const int wide_length = static_cast<int>(count);
        const int length = WideCharToMultiByte(CP_UTF8, 0, text.data() + start, wide_length,
                                               nullptr, 0, nullptr, nullptr);
        const std::size_t offset = utf8.size();
        utf8.resize(offset + static_cast<std::size_t>(length));
        WideCharToMultiByte(CP_UTF8, 0, text.data() + start, wide_length, utf8.data() + offset,
                            length, nullptr, nullptr);
        start += count;
    }
    return utf8;
}

std::optional<std::wstring> wide_from_wtf8(std::string_view text) {
    // Windows converts what lies between the unpaired surrogates, which only WTF-8 spells.
    std::wstring wide;
    for (;;) {
        std::size_t at = text.find('\xED');
        while (at != std::string_view::npos && !wtf8_surrogate(text.substr(at))) {
            at = text.find('\xED', at + 1);
        }
        const std::optional<std::wstring> valid = wide_from_utf8(text.substr(0, at));
        if (!valid) {
            return std::nullopt;
        }
        wide += *valid;
        if (at == std::string_view::npos) {
            return wide;
        }
        const wchar_t surrogate = *wtf8_surrogate(text.substr(at));
        // A high surrogate last in `wide` was spelled on its own, as UTF-8 never ends inside a
        // pair; with this low one after it, the two are a pair spelled apart.
        if (IS_LOW_SURROGATE(surrogate) && !wide.empty() && IS_HIGH_SURROGATE(wide.back())) {
            return std::nullopt;
        }
        wide += surrogate;
        text.remove_prefix(at + 3);
    }
}

std::string wtf8_from_wide(std::wstring_view text) {
    std::string wtf8;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IS_HIGH_SURROGATE(text[i]) && i + 1 < text.size() && IS_LOW_SURROGATE(text[i + 1])) {
            ++i;
        } else if (IS_HIGH_SURROGATE(text[i]) || IS_LOW_SURROGATE(text[i])) {
            wtf8 += utf8_from_wide(text.substr(start, i - start));
            append_utf8(wtf8, text[i]);
            start = i + 1;
        }
    }
    return wtf8 + utf8_from_wide(text.substr(start));
}

std::string system_message(unsigned long error) {
    wchar_t* buffer = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes Windows store a pointer to its own buffer here, hence
    // the cast address.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    if (length == 0) {
        return "Windows error " + std::to_string(error);
    }
    std::wstring_view text(buffer, length);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.remove_suffix(1);
    }
    // `text` still points into that buffer, so the conversion must come before LocalFree.
    std::string message = utf8_from_wide(text);
    LocalFree(buffer);
    return message;
}

} // namespace brenvik
