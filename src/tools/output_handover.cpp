/*
 * Writes the numbers of one handed-over run as a comma-separated argument and parses such an
 * argument back into the same run.
 */
#include "tools/output_handover.h"

#include <charconv>

namespace brenvik {

std::string reader_argument(const HandedOverRun& run) {
    std::string argument;
    for (const auto* numbers : {&run.pipes, &run.held}) {
        for (const std::uint64_t number : *numbers) {
            if (!argument.empty()) {
                argument += ',';
            }
            argument += std::to_string(number);
        }
    }
    return argument;
}

// The first two numbers become the pipes and the rest what is held, so "5,6,9" gives pipes 5 and 6
// and held 9. An empty text or "5,6," fails because from_chars finds no digit, and "5" fails the
// count at the end.
std::optional<HandedOverRun> handed_over_run(std::string_view argument) {
    HandedOverRun run;
    const char* at = argument.data();
    const char* const end = argument.data() + argument.size();
    while (true) {
        std::uint64_t number = 0;
        const auto [next, error] = std::from_chars(at, end, number);
        if (error != std::errc()) {
            return std::nullopt;
        }
        (run.pipes.size() < 2 ? run.pipes : run.held).push_back(number);
        if (next == end) {
            break;
        }
        if (*next != ',') {
            return std::nullopt;
        }
        at = next + 1;
    }
    if (run.pipes.size() != 2) {
        return std::nullopt;
    }
    return run;
}

} // namespace brenvik
