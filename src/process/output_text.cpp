#include "process/output_text.h"

#include "process/tool_time_limit.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

namespace {

// White space and line boundaries are those of Python's str.strip() and str.splitlines(),
// which tools' output has always been judged by. Outside ASCII they are all two- or
// three-byte UTF-8 sequences, so a check of the lead byte keeps the scan cheap.

bool is_ascii_space(unsigned char byte) {
    return (byte >= 0x09 && byte <= 0x0D) || (byte >= 0x1C && byte <= 0x1F) || byte == 0x20;
}

bool is_space_after_c2(unsigned char second) {
    return second == 0x85 || second == 0xA0; // NEL, no-break space
}

bool is_space_after_e1(unsigned char second, unsigned char third) {
    return second == 0x9A && third == 0x80; // U+1680
}

bool is_space_after_e2(unsigned char second, unsigned char third) {
    if (second == 0x80) {
        // U+2000 to U+200A, the line and paragraph separators, U+202F.
        return third <= 0x8A || third == 0xA8 || third == 0xA9 || third == 0xAF;
    }
    return second == 0x81 && third == 0x9F; // U+205F
}

bool is_space_after_e3(unsigned char second, unsigned char third) {
    return second == 0x80 && third == 0x80; // U+3000
}

unsigned char byte_at(std::string_view text, std::size_t index) {
    return static_cast<unsigned char>(text[index]);
}

// The byte length of the white-space character that begins at `index`, or 0.
std::size_t space_at(std::string_view text, std::size_t index, std::size_t end) {
    const unsigned char lead = byte_at(text, index);
    if (is_ascii_space(lead)) {
        return 1;
    }
    if (lead == 0xC2 && end - index >= 2) {
        return is_space_after_c2(byte_at(text, index + 1)) ? 2 : 0;
    }
    if (end - index < 3) {
        return 0;
    }
    const unsigned char second = byte_at(text, index + 1);
    const unsigned char third = byte_at(text, index + 2);
    const bool space = (lead == 0xE1 && is_space_after_e1(second, third)) ||
                       (lead == 0xE2 && is_space_after_e2(second, third)) ||
                       (lead == 0xE3 && is_space_after_e3(second, third));
    return space ? 3 : 0;
}

// The byte length of the white-space character that ends just before `end`, or 0.
std::size_t space_before(std::string_view text, std::size_t begin, std::size_t end) {
    const unsigned char last = byte_at(text, end - 1);
    if (is_ascii_space(last)) {
        return 1;
    }
    if (end - begin >= 2 && byte_at(text, end - 2) == 0xC2 && is_space_after_c2(last)) {
        return 2;
    }
    if (end - begin < 3) {
        return 0;
    }
    return space_at(text, end - 3, end) == 3 ? 3 : 0;
}

// The byte length of the line boundary that begins at `index` (2 for CR LF), or 0.
std::size_t boundary_at(std::string_view text, std::size_t index, std::size_t end) {
    switch (byte_at(text, index)) {
    case '\n':
    case '\v':
    case '\f':
    case 0x1C:
    case 0x1D:
    case 0x1E:
        return 1;
    case '\r':
        return index + 1 < end && text[index + 1] == '\n' ? 2 : 1;
    case 0xC2:
        return index + 1 < end && byte_at(text, index + 1) == 0x85 ? 2 : 0;
    case 0xE2:
        return index + 2 < end && byte_at(text, index + 1) == 0x80 &&
                       (byte_at(text, index + 2) == 0xA8 || byte_at(text, index + 2) == 0xA9)
                   ? 3
                   : 0;
    default:
        return 0;
    }
}

// Calls `on_line` with each line of the stripped text, as views into `text`.
template <typename OnLine> void for_each_output_line(std::string_view text, OnLine&& on_line) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end) {
        const std::size_t length = space_at(text, begin, end);
        if (length == 0) {
            break;
        }
        begin += length;
    }
    while (end > begin) {
        const std::size_t length = space_before(text, begin, end);
        if (length == 0) {
            break;
        }
        end -= length;
    }
    if (begin == end) {
        return;
    }
    std::size_t line_start = begin;
    std::size_t index = begin;
    while (index < end) {
        const std::size_t length = boundary_at(text, index, end);
        if (length == 0) {
            ++index;
            continue;
        }
        on_line(text.substr(line_start, index - line_start));
        index += length;
        line_start = index;
    }
    on_line(text.substr(line_start, end - line_start));
}

void append_prefixed_lines(std::vector<std::string>& log, std::string_view prefix,
                           std::string_view text) {
    for_each_output_line(text, [&](std::string_view line) {
        std::string& entry = log.emplace_back();
        entry.reserve(prefix.size() + line.size());
        entry.append(prefix).append(line);
    });
}

// The limit as the log states it: "1 hour", "2 hours".
std::string time_limit_text() {
    const auto hours = TOOL_TIME_LIMIT.count();
    return std::to_string(hours) + (hours == 1 ? " hour" : " hours");
}

std::string failure_line(const std::vector<std::string>& argv, const ProcessFailure& failure) {
    switch (failure.kind) {
    case ProcessFailure::Kind::NotFound:
        return "Error: Command not found -- " + (argv.empty() ? std::string() : argv.front());
    case ProcessFailure::Kind::TimedOut:
        return "Error: Command timed out after " + time_limit_text() + ".";
    case ProcessFailure::Kind::Other:
        break;
    }
    return "Error: " + failure.description;
}

std::vector<std::string> warning_lines(const std::vector<std::string>& warnings) {
    std::vector<std::string> lines;
    for (const std::string& warning : warnings) {
        lines.push_back("Warning: " + warning);
    }
    return lines;
}

// How the run ended, for a line that cannot show its output: an undecodable echo of a
// file name should not hide that the tool made its image.
std::string ending_text(std::int64_t exit_status) {
    if (exit_status < 0) {
        return "the tool was ended by signal " + std::to_string(-exit_status);
    }
    return "the tool exited with code " + std::to_string(exit_status);
}

} // namespace

std::vector<std::string> output_lines(std::string_view utf8_text) {
    std::vector<std::string> lines;
    for_each_output_line(utf8_text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::vector<std::string> command_log_lines(const std::vector<std::string>& argv,
                                           const ProcessResult& result,
                                           const OutputEncoding& encoding) {
    if (const auto* failure = std::get_if<ProcessFailure>(&result)) {
        std::vector<std::string> log = warning_lines(failure->warnings);
        log.push_back(failure_line(argv, *failure));
        return log;
    }
    const auto& output = std::get<ProcessOutput>(result);
    const auto undecodable = [&output](const char* stream, const DecodeFailure& failure) {
        return std::vector<std::string>{"Error: Cannot decode the " + std::string(stream) + ": " +
                                        failure.description + "; " +
                                        ending_text(output.exit_status)};
    };
    auto standard_output = decode_output(output.standard_output, encoding);
    if (const auto* failure = std::get_if<DecodeFailure>(&standard_output)) {
        return undecodable("standard output", *failure);
    }
    auto standard_error = decode_output(output.standard_error, encoding);
    if (const auto* failure = std::get_if<DecodeFailure>(&standard_error)) {
        return undecodable("standard error", *failure);
    }
    std::vector<std::string> log;
    append_prefixed_lines(log, "  ", std::get<std::string>(standard_output));
    append_prefixed_lines(log, "  [stderr] ", std::get<std::string>(standard_error));
    for (std::string& line : warning_lines(output.warnings)) {
        log.push_back(std::move(line));
    }
    if (output.exit_status == 0) {
        log.emplace_back("Command completed successfully.");
    } else {
        log.push_back("Command exited with code " + std::to_string(output.exit_status));
    }
    return log;
}

} // namespace brenvik
