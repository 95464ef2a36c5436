/*
 * Decodes tool output from the code page in its OutputEncoding to UTF-8 by way of UTF-16. Bytes
 * with no meaning in that code page fail the whole decoding instead of being replaced.
 */
#include "base/wide_text.h"
#include "process/output_decode.h"

#include <climits>
#include <windows.h>

namespace brenvik {

OutputEncoding current_output_encoding() {
    return OutputEncoding{"", GetACP()};
}

std::variant<std::string, DecodeFailure> decode_output(std::string_view bytes,
                                                       const OutputEncoding& encoding) {
    // MultiByteToWideChar rejects a zero length, yet a tool that printed nothing is no failure.
    if (bytes.empty()) {
        return std::string();
    }
    const std::string code_page = "code page " + std::to_string(encoding.code_page);
    if (bytes.size() > INT_MAX) {
        return DecodeFailure{"too large to decode from " + code_page};
    }
    const int length = static_cast<int>(bytes.size());
    const int wide_length = MultiByteToWideChar(encoding.code_page, MB_ERR_INVALID_CHARS,
                                                bytes.data(), length, nullptr, 0);
    if (wide_length == 0) {
        const DWORD error = GetLastError();
        // This code blames the bytes; other errors concern the call itself, such as a code page
        // that is not installed, so they carry the system's message.
        if (error == ERROR_NO_UNICODE_TRANSLATION) {
            return DecodeFailure{"invalid text in " + code_page};
        }
        return DecodeFailure{"cannot decode " + code_page + ": " + system_message(error)};
    }
    std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
    MultiByteToWideChar(encoding.code_page, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data(),
                        wide_length);
    return utf8_from_wide(wide);
}

} // namespace brenvik
