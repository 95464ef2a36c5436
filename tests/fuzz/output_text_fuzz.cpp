// Decodes two streams of fuzzed bytes, strips and splits them, and checks the result against
// a plain reference that works on code points, written apart from the byte-level code.

#include "process/output_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using brenvik::OutputEncoding;
using CodePoints = std::vector<char32_t>;

// Aborts so that the fuzzer records the input as a crash; unlike assert, it also works in builds
// with NDEBUG.
void require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", property);
        std::abort();
    }
}

// Decodes by the textbook formula, then rejects what the standard forbids.
std::optional<CodePoints> reference_decode(std::string_view bytes) {
    CodePoints points;
    std::size_t index = 0;
    while (index < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[index]);
        std::size_t length = 0;
        char32_t point = 0;
        // The lowest code point that needs this many bytes; anything below it was written in too
        // long a form.
        char32_t smallest = 0;
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if ((lead >> 5) == 0x6) {
            length = 2;
            point = lead & 0x1Fu;
            smallest = 0x80;
        } else if ((lead >> 4) == 0xE) {
            length = 3;
            point = lead & 0x0Fu;
            smallest = 0x800;
        } else if ((lead >> 3) == 0x1E) {
            length = 4;
            point = lead & 0x07u;
            smallest = 0x10000;
        } else {
            // A continuation byte in the lead position, or a byte from 0xF8 up, starts no
            // sequence.
            return std::nullopt;
        }
        // Checked before the loop reads ahead; index is below the size, so the subtraction cannot
        // wrap.
        if (bytes.size() - index < length) {
            return std::nullopt;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(bytes[index + k]);
            if ((byte >> 6) != 0x2) {
                return std::nullopt;
            }
            // Each continuation byte adds six bits: C3 A9 starts with 3, and 3 * 64 + 0x29 gives
            // 0xE9.
            point = (point << 6) | (byte & 0x3Fu);
        }
        // C0 AF, for example, yields 0x2F, which is below 0x80 and so overlong. The surrogates and
        // values past 0x10FFFF fit the bit pattern too and are ruled out here.
        if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return std::nullopt;
        }
        points.push_back(point);
        index += length;
    }
    return points;
}

// The inverse of reference_decode for the scalar values it returns; the points are not checked
// again. 0xE9 becomes C3 A9.
std::string reference_encode(const CodePoints& points) {
    std::string bytes;
    for (const char32_t point : points) {
        if (point < 0x80) {
            bytes.push_back(static_cast<char>(point));
        } else if (point < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | (point >> 6)));
            bytes.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            bytes.push_back(static_cast<char>(0xE0 | (point >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xF0 | (point >> 18)));
            bytes.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
    }
    return bytes;
}

// Python's str.isspace() and the boundaries of str.splitlines().
bool is_space(char32_t point) {
    return (point >= 0x09 && point <= 0x0D) || (point >= 0x1C && point <= 0x20) || point == 0x85 ||
           point == 0xA0 || point == 0x1680 || (point >= 0x2000 && point <= 0x200A) ||
           point == 0x2028 || point == 0x2029 || point == 0x202F || point == 0x205F ||
           point == 0x3000;
}

// Each boundary is also a space by is_space, so stripping removes line breaks at both ends as
// well. The reverse does not hold: a tab or 0x1F is a space but splits nothing.
bool is_boundary(char32_t point) {
    return (point >= 0x0A && point <= 0x0D) || (point >= 0x1C && point <= 0x1E) || point == 0x85 ||
           point == 0x2028 || point == 0x2029;
}

// Strips the text as a whole and then splits it, so spaces next to inner line breaks stay. "
// a\r\n\nb " becomes "a", "" and "b".
std::vector<std::string> reference_lines(const CodePoints& text) {
    auto begin = std::find_if_not(text.begin(), text.end(), is_space);
    // The backward search stops at begin, so for text of nothing but spaces both ends meet.
    auto end = std::find_if_not(text.rbegin(), std::make_reverse_iterator(begin), is_space).base();
    std::vector<std::string> lines;
    // Blank text has no lines at all, not one empty line.
    if (begin == end) {
        return lines;
    }
    CodePoints line;
    for (auto it = begin; it != end; ++it) {
        if (!is_boundary(*it)) {
            line.push_back(*it);
            continue;
        }
        // CR LF counts as one boundary; without the skip it would leave an empty line between.
        if (*it == '\r' && it + 1 != end && *(it + 1) == '\n') {
            ++it;
        }
        lines.push_back(reference_encode(line));
        line.clear();
    }
    // The stripped text ends with a character that is no boundary, so this last line is never
    // empty.
    lines.push_back(reference_encode(line));
    return lines;
}

// Puts a line feed between lines and none at the end; an empty list gives empty text.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k > 0) {
            text.push_back('\n');
        }
        text += lines[k];
    }
    return text;
}

// Returns the stream's lines, or nothing when it does not decode.
std::optional<std::vector<std::string>>
check_stream(std::string_view bytes, const OutputEncoding& encoding, bool read_as_utf8) {
    const auto decoded = brenvik::decode_output(bytes, encoding);
    const auto* text = std::get_if<std::string>(&decoded);
    // Only for these encodings can the raw bytes be judged by the UTF-8 reference; the checks
    // below hold for every encoding.
    if (read_as_utf8) {
        require((text != nullptr) == reference_decode(bytes).has_value(),
                "UTF-8 decodes exactly when well-formed");
        require(text == nullptr || *text == bytes, "UTF-8 passes unchanged");
    }
    if (text == nullptr) {
        require(!std::get<brenvik::DecodeFailure>(decoded).description.empty(),
                "a decode failure says why");
        // A failed decode is a valid outcome, and the caller expects a single error line for it.
        return std::nullopt;
    }
    // Whatever the input encoding was, the decoded text has to be UTF-8.
    const auto points = reference_decode(*text);
    require(points.has_value(), "decoded text is well-formed UTF-8");

    const std::vector<std::string> lines = brenvik::output_lines(*text);
    require(lines == reference_lines(*points), "lines match the reference");
    for (const std::string& line : lines) {
        const auto line_points = reference_decode(line);
        require(line_points.has_value(), "no line is cut inside a character");
        require(std::none_of(line_points->begin(), line_points->end(), is_boundary),
                "no line holds a boundary");
    }
    if (!lines.empty()) {
        // The loop above has shown that every line decodes, so these two can be dereferenced.
        const auto first = reference_decode(lines.front());
        const auto last = reference_decode(lines.back());
        require(!first->empty() && !is_space(first->front()), "first line starts with no space");
        require(!last->empty() && !is_space(last->back()), "last line ends with no space");
    } else {
        require(std::all_of(points->begin(), points->end(), is_space),
                "no lines only for white space");
    }
    // Holds because no line contains a boundary and the outer ends are no spaces, so a second pass
    // has nothing to strip or split further.
    require(brenvik::output_lines(joined(lines)) == lines, "joined lines split the same");
    return lines;
}

} // namespace

// The first byte picks the encoding, the second sets both the split point and the exit status, and
// the rest holds the two streams one after the other.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    static const OutputEncoding encodings[] = {
        {"UTF-8", 0}, {"ANSI_X3.4-1968", 0}, {"ISO-8859-1", 0}, {"CP1252", 0}, {"EUC-JP", 0},
    };
    const std::size_t choice = data[0] % std::size(encodings);
    const OutputEncoding& encoding = encodings[choice];
    // The first two entries, UTF-8 and the ASCII name, are both held to the UTF-8 rules, so their
    // order in the table matters.
    const bool read_as_utf8 = choice < 2;
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    // Gives standard output data[1]/256 of the bytes: 10 bytes and 128 split at 5. The share stays
    // below one, so standard error gets at least one byte whenever there are any.
    const std::size_t split = rest.size() * data[1] / 256;
    const std::string_view out_bytes = rest.substr(0, split);
    const std::string_view err_bytes = rest.substr(split);

    const auto out_lines = check_stream(out_bytes, encoding, read_as_utf8);
    const auto err_lines = check_stream(err_bytes, encoding, read_as_utf8);

    // The signed reading also yields negative codes, such as -1 for 255. Status 0 comes only with
    // a split at 0, so in a successful run all bytes go to standard error.
    const std::int64_t status = static_cast<std::int8_t>(data[1]);
    const std::vector<std::string> argv = {"tool"};
    const brenvik::ProcessResult result =
        brenvik::ProcessOutput{std::string(out_bytes), std::string(err_bytes), status};
    const std::vector<std::string> log = brenvik::command_log_lines(argv, result, encoding);
    // One stream that does not decode is enough to replace the whole log, even if the other one
    // has lines.
    if (!out_lines || !err_lines) {
        require(log.size() == 1 && log.front().rfind("Error: ", 0) == 0,
                "a failed decode logs one error line alone");
        return 0;
    }
    // Checked before the loops, which index the log by these counts; the extra line is the result.
    require(log.size() == out_lines->size() + err_lines->size() + 1,
            "every line and the result are logged");
    for (std::size_t k = 0; k < out_lines->size(); ++k) {
        require(log[k] == "  " + (*out_lines)[k], "standard output lines come first");
    }
    // Standard error starts right after the last standard output line, hence the offset.
    for (std::size_t k = 0; k < err_lines->size(); ++k) {
        require(log[out_lines->size() + k] == "  [stderr] " + (*err_lines)[k],
                "standard error lines follow");
    }
    require(log.back() == (status == 0 ? std::string("Command completed successfully.")
                                       : "Command exited with code " + std::to_string(status)),
            "the result line ends the log");
    return 0;
}
