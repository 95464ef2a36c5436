#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace brenvik::bench {

inline constexpr std::size_t TOOL_LINE_COUNT = 1000000;

// Line `index` of the stand-in tool's output: 59 characters without its line feed, so that
// a million lines make 60 MB.
inline std::string tool_line(std::size_t index) {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789 .,-";
    static constexpr std::size_t alphabet_size = sizeof alphabet - 1;
    char head[32];
    std::snprintf(head, sizeof head, "line %07zu: ", index);
    std::string line(head);
    for (std::size_t k = 0; line.size() < 59; ++k) {
        line += alphabet[(index + k * 7) % alphabet_size];
    }
    return line;
}

// One line of `length` characters as a progress bar prints it: dots, with a blank as every
// `blank_every`th character, or none when it is 0. The last character stays a dot, since
// the window drops the blanks that end a tool's output.
inline std::string dotted_line(std::size_t length, std::size_t blank_every) {
    std::string line(length, '.');
    for (std::size_t k = blank_every; blank_every > 0 && k < length; k += blank_every) {
        line[k - 1] = ' ';
    }
    return line;
}

} // namespace brenvik::bench
