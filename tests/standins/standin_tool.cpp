// A tool for the runner's tests on every platform, whose behaviour the test spells out in
// its arguments, carried out in order:
//   out=TEXT, err=TEXT        write TEXT to standard output or standard error
//   outhex=HEX, errhex=HEX    write the bytes given in hexadecimal digits (bytes that are
//                             not UTF-8 cannot be arguments on Windows)
//   outfill=N, errfill=N      write N bytes of that stream's pattern, the line
//                             "ABCDEFGHIJKLMNO\n" on standard output and "0123456789abcde\n"
//                             on standard error, over and over
//   fill=N                    the same on both streams in turns of 8 KiB
//   errlines=N                write N short lines to standard error, one every 0.3 ms
//   progress=MODE             report progress for about 1.5 s: a long line on each stream
//                             every 20 ms; with MODE "strict" a failed write ends the tool at
//                             once with status 1, as a Python tool ends on BrokenPipeError;
//                             with "lenient" failed writes are ignored, as by a C tool that
//                             never checks what printf returns
//   sleep=MS                  wait that many milliseconds
//   exit=CODE                 end at once with CODE, an unsigned 32-bit number of which
//                             POSIX keeps the low 8 bits
//   raise=SIGNAL              raise that signal
//   pidfile=PATH              write this process's id to PATH
//   spawn=N                   start a copy of this program with the next N arguments (on
//                             Windows no quotes or trailing backslashes in them), which
//                             holds the standard streams; go on after them
//   release                   let go of standard output and standard error
//   cwd                       write the working directory to standard output
//   echo-args                 write every element of the argument vector, as the system
//                             handed it over, each followed by a NUL byte, to standard
//                             output and end; the elements after it are not actions
//   write-to=NUMBER           write to the descriptor or handle with that number, then
//                             "written" or "refused" to standard output
//   descriptors               write the numbers of the open descriptors to standard
//                             output, one per line (POSIX)
//   input                     write what standard input is to standard output: "null
//                             device", "closed" or "something else"
//   broken-pipe               write into a pipe whose reading end is closed; if that did
//                             not end the process, say how it went on standard error
//   args-to=PATH              write the argument vector it was started with to PATH, as
//                             echo-args writes it
//   wait-for=PATH             wait until PATH exists, but no longer than 30 seconds
// An action that cannot be carried out ends the tool with status 125.
// Put in place of a tool that a program starts with arguments of its own, it takes its
// actions from the file named as it was started with ".actions" appended, one action a line,
// where that file exists, and ignores its arguments but for args-to.
#include "standin_tool.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace brenvik::standin {
namespace {

constexpr std::string_view OUTPUT_PATTERN = "ABCDEFGHIJKLMNO\n";
constexpr std::string_view ERROR_PATTERN = "0123456789abcde\n";
constexpr std::uint64_t FILL_TURN = 8192;

std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> bytes_from_hex(std::string_view digits) {
    if (digits.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t at = 0; at < digits.size(); at += 2) {
        unsigned value = 0;
        const std::string_view pair = digits.substr(at, 2);
        const auto [end, error] = std::from_chars(pair.data(), pair.data() + 2, value, 16);
        if (error != std::errc() || end != pair.data() + 2) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

// The bytes from `offset` to `offset + count` of the stream's endless pattern.
std::string pattern_bytes(Stream stream, std::uint64_t offset, std::uint64_t count) {
    const std::string_view pattern = stream == Stream::Output ? OUTPUT_PATTERN : ERROR_PATTERN;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t k = offset; k < offset + count; ++k) {
        bytes.push_back(pattern[static_cast<std::size_t>(k % pattern.size())]);
    }
    return bytes;
}

bool fill(const std::vector<Stream>& streams, std::uint64_t total) {
    for (std::uint64_t offset = 0; offset < total; offset += FILL_TURN) {
        const std::uint64_t count = std::min(FILL_TURN, total - offset);
        for (const Stream stream : streams) {
            if (!write_stream(stream, pattern_bytes(stream, offset, count))) {
                return false;
            }
        }
    }
    return true;
}

bool write_error_lines(std::uint64_t count) {
    for (std::uint64_t line = 0; line < count; ++line) {
        if (!write_stream(Stream::Error, "line " + std::to_string(line) + "\n")) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
}

bool report_progress(std::string_view mode) {
    if (mode != "strict" && mode != "lenient") {
        return false;
    }
    // Long lines, so that a reader that holds the pipes without reading them soon leaves
    // the tool blocked on a full pipe.
    const std::string padding(4000, '.');
    for (int round = 0; round < 75; ++round) {
        const std::string line = std::to_string(round) + padding + "\n";
        const bool reported = write_stream(Stream::Output, "progress " + line);
        if (!(write_stream(Stream::Error, "status " + line) && reported) && mode == "strict") {
            exit_with(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string nul_terminated(const std::vector<std::string>& elements) {
    std::string joined;
    for (const std::string& element : elements) {
        joined += element;
        joined.push_back('\0');
    }
    return joined;
}

// In UTF-8, as the tests compare it with the directory they set.
std::optional<std::string> working_directory() {
    std::error_code error;
    const std::u8string text = std::filesystem::current_path(error).u8string();
    if (error) {
        return std::nullopt;
    }
    return std::string(text.begin(), text.end());
}

bool list_descriptors() {
    const std::optional<std::vector<std::uint64_t>> descriptors = open_descriptors();
    if (!descriptors) {
        return false;
    }
    std::string listing;
    for (const std::uint64_t descriptor : *descriptors) {
        listing += std::to_string(descriptor) + "\n";
    }
    return write_stream(Stream::Output, listing);
}

bool wait_for(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code error;
    while (!std::filesystem::exists(std::filesystem::path(std::u8string(path.begin(), path.end())),
                                    error)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// `argv` spells the actions; `started_with` is the vector the program was started with.
int run_actions(const std::vector<std::string>& argv,
                const std::vector<std::string>& started_with) {
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string_view argument = argv[i];
        const std::size_t equals = argument.find('=');
        const std::string_view action = argument.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : argument.substr(equals + 1);
        const std::optional<std::uint64_t> count = number(value);
        bool ok = true;
        if (action == "out" || action == "err") {
            ok = write_stream(action == "out" ? Stream::Output : Stream::Error, value);
        } else if (action == "outhex" || action == "errhex") {
            const std::optional<std::string> bytes = bytes_from_hex(value);
            ok = bytes && write_stream(action == "outhex" ? Stream::Output : Stream::Error, *bytes);
        } else if (action == "outfill" || action == "errfill") {
            ok = count && fill({action == "outfill" ? Stream::Output : Stream::Error}, *count);
        } else if (action == "fill") {
            ok = count && fill({Stream::Output, Stream::Error}, *count);
        } else if (action == "errlines") {
            ok = count && write_error_lines(*count);
        } else if (action == "progress") {
            ok = report_progress(value);
        } else if (action == "sleep") {
            ok = count.has_value();
            if (ok) {
                std::this_thread::sleep_for(std::chrono::milliseconds(*count));
            }
        } else if (action == "exit") {
            ok = count && *count <= std::numeric_limits<std::uint32_t>::max();
            if (ok) {
                exit_with(static_cast<std::uint32_t>(*count));
            }
        } else if (action == "raise") {
            ok = count && *count <= std::numeric_limits<int>::max() &&
                 std::raise(static_cast<int>(*count)) == 0;
        } else if (action == "pidfile") {
            ok = write_file(std::string(value), std::to_string(own_process_id()));
        } else if (action == "spawn") {
            ok = count && *count < argv.size() - i;
            if (ok) {
                const auto first = argv.begin() + static_cast<std::ptrdiff_t>(i + 1);
                ok = start_copy(argv.front(), {first, first + static_cast<std::ptrdiff_t>(*count)});
                i += static_cast<std::size_t>(*count);
            }
        } else if (action == "release") {
            ok = release_streams();
        } else if (action == "cwd") {
            const std::optional<std::string> directory = working_directory();
            ok = directory && write_stream(Stream::Output, *directory);
        } else if (action == "args-to") {
            ok = write_file(std::string(value), nul_terminated(started_with));
        } else if (action == "wait-for") {
            ok = wait_for(std::string(value));
        } else if (action == "echo-args") {
            return write_stream(Stream::Output, nul_terminated(argv)) ? 0 : 125;
        } else if (action == "write-to") {
            ok = count && write_stream(Stream::Output, write_to(*count) ? "written" : "refused");
        } else if (action == "descriptors") {
            ok = list_descriptors();
        } else if (action == "input") {
            ok = write_stream(Stream::Output, describe_input());
        } else if (action == "broken-pipe") {
            ok = write_stream(Stream::Error, write_into_broken_pipe()
                                                 ? "the write into a broken pipe went through\n"
                                                 : "the write into a broken pipe failed\n");
        } else {
            ok = false;
        }
        if (!ok) {
            write_stream(Stream::Error, "standin_tool: cannot carry out " + std::string(argument));
            return 125;
        }
    }
    return 0;
}

} // namespace

int run(const std::vector<std::string>& argv) {
    const std::string name = argv.front() + ".actions";
    std::ifstream listed(std::filesystem::path(std::u8string(name.begin(), name.end())));
    if (!listed) {
        return run_actions(argv, argv);
    }
    std::vector<std::string> actions{argv.front()};
    for (std::string line; std::getline(listed, line);) {
        actions.push_back(line);
    }
    return run_actions(actions, argv);
}

} // namespace brenvik::standin
