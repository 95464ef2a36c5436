#include "base/ascii_case.h"
#include "base/utf8.h"
#include "process/output_decode.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace brenvik {

namespace {

// "UTF-8", "utf8" and "ANSI_X3.4-1968" all compare as their letters and digits in lower case.
std::string folded_codeset_name(std::string_view codeset) {
    std::string folded;
    for (const char c : codeset) {
        const char lower = ascii_lower(c);
        if ((lower >= 'a' && lower <= 'z') || (c >= '0' && c <= '9')) {
            folded.push_back(lower);
        }
    }
    return folded;
}

// The C and POSIX locales report ASCII, yet the tools print file names in whatever bytes
// the file system holds, which today are UTF-8; like current runtimes, read ASCII as UTF-8
// there. An empty codeset is a default-made encoding and means the same.
bool decodes_as_utf8(std::string_view codeset) {
    const std::string folded = folded_codeset_name(codeset);
    return folded.empty() || folded == "utf8" || folded == "ansix341968" || folded == "ascii" ||
           folded == "usascii";
}

std::string hex_byte(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(byte));
    return text;
}

DecodeFailure invalid_sequence(std::string_view codeset, std::string_view bytes,
                               std::size_t offset) {
    return {"invalid " + std::string(codeset) + " sequence at byte " + std::to_string(offset) +
            " (" + hex_byte(static_cast<unsigned char>(bytes[offset])) + ")"};
}

DecodeFailure incomplete_sequence(std::string_view codeset, std::size_t offset) {
    return {"incomplete " + std::string(codeset) + " sequence at byte " + std::to_string(offset) +
            " (end of output)"};
}

// Whether the eight bytes from `index` on are all ASCII; tool output mostly is, and
// checking a word at a time keeps long outputs cheap.
bool ascii_word_at(std::string_view bytes, std::size_t index) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + index, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

// Checks well-formed UTF-8 as the Unicode standard defines it: no overlong forms, no
// surrogates, nothing above U+10FFFF.
std::variant<std::string, DecodeFailure> validated_utf8(std::string_view bytes) {
    static constexpr std::string_view name = "UTF-8";
    const std::size_t size = bytes.size();
    std::size_t index = 0;
    while (index < size) {
        if (size - index >= 8 && ascii_word_at(bytes, index)) {
            index += 8;
            continue;
        }
        const Utf8Sequence sequence = utf8_sequence(bytes.substr(index));
        if (!sequence.well_formed) {
            return sequence.cut_off ? incomplete_sequence(name, index)
                                    : invalid_sequence(name, bytes, index);
        }
        index += sequence.length;
    }
    return std::string(bytes);
}

class IconvHandle {
public:
    explicit IconvHandle(iconv_t handle) : handle_(handle) {}
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    ~IconvHandle() { iconv_close(handle_); }
    iconv_t get() const { return handle_; }

private:
    iconv_t handle_;
};

std::variant<std::string, DecodeFailure> converted_by_iconv(std::string_view bytes,
                                                            const std::string& codeset) {
    const iconv_t opened = iconv_open("UTF-8", codeset.c_str());
    if (opened == reinterpret_cast<iconv_t>(-1)) {
        const int error = errno;
        return DecodeFailure{"cannot decode " + codeset + ": " +
                             std::generic_category().message(error)};
    }
    const IconvHandle converter(opened);

    // Room for mostly-ASCII text at once; the buffer grows when a text needs more.
    std::string text(bytes.size() + bytes.size() / 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    std::size_t written = 0;
    // The call with no input flushes any shift state of a stateful encoding.
    bool flushing = false;
    while (true) {
        char* out = text.data() + written;
        std::size_t out_left = text.size() - written;
        const std::size_t result = flushing
                                       ? iconv(converter.get(), nullptr, nullptr, &out, &out_left)
                                       : iconv(converter.get(), &in, &in_left, &out, &out_left);
        const int error = errno;
        written = text.size() - out_left;
        if (result != static_cast<std::size_t>(-1)) {
            if (flushing) {
                break;
            }
            flushing = true;
            continue;
        }
        const std::size_t offset = bytes.size() - in_left;
        switch (error) {
        case E2BIG:
            text.resize(text.size() * 2);
            break;
        case EILSEQ:
            return invalid_sequence(codeset, bytes, offset);
        case EINVAL:
            return incomplete_sequence(codeset, offset);
        default:
            return DecodeFailure{"cannot decode " + codeset + ": " +
                                 std::generic_category().message(error)};
        }
    }
    text.resize(written);
    return text;
}

} // namespace

OutputEncoding current_output_encoding() {
    return OutputEncoding{nl_langinfo(CODESET), 0};
}

std::variant<std::string, DecodeFailure> decode_output(std::string_view bytes,
                                                       const OutputEncoding& encoding) {
    if (decodes_as_utf8(encoding.codeset)) {
        return validated_utf8(bytes);
    }
    return converted_by_iconv(bytes, encoding.codeset);
}

} // namespace brenvik
