/*
 * Turns a run into the reader's argument strings and parses such strings back. The two directions
 * agree only by position, so a change to the order or number of fixed arguments must be made in
 * both. Parsing gives either a whole run or nothing, never a partly filled one.
 */
#include "process/output_handover.h"

#include <charconv>
#include <utility>

namespace brenvik {

namespace {

constexpr std::string_view NONE = "-";
constexpr std::size_t FIXED_ARGUMENTS = 6;

template <typename Number> std::optional<Number> number_in(const std::string& text) {
    Number number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Stopping early counts as failure, so "12x" is refused like empty or overflowing text. An
    // unsigned Number also refuses a minus sign.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

std::string optional_text(const std::optional<std::uint64_t>& number) {
    return number ? std::to_string(*number) : std::string(NONE);
}

} // namespace

// OUTPUT ERROR LIFELINE LOCK JOB MILLISECONDS TOOL..., with "-" for a lock or job that is
// not there.
std::vector<std::string> reader_arguments(const HandedOverRun& run) {
    std::vector<std::string> arguments = {
        std::to_string(run.output),   std::to_string(run.error),
        std::to_string(run.lifeline), optional_text(run.lock),
        optional_text(run.job),       std::to_string(run.milliseconds_left)};
    arguments.insert(arguments.end(), run.tool.begin(), run.tool.end());
    return arguments;
}

std::optional<HandedOverRun> handed_over_run(const std::vector<std::string>& arguments) {
    if (arguments.size() < FIXED_ARGUMENTS) {
        return std::nullopt;
    }
    HandedOverRun run;
    const auto output = number_in<std::uint64_t>(arguments[0]);
    const auto error = number_in<std::uint64_t>(arguments[1]);
    const auto lifeline = number_in<std::uint64_t>(arguments[2]);
    const auto left = number_in<std::int64_t>(arguments[5]);
    if (!output || !error || !lifeline || !left) {
        return std::nullopt;
    }
    run.output = *output;
    run.error = *error;
    run.lifeline = *lifeline;
    run.milliseconds_left = *left;
    for (const auto& [text, number] :
         {std::pair{&arguments[3], &run.lock}, std::pair{&arguments[4], &run.job}}) {
        // "-" leaves the number unset, while other text that is no number refuses the whole list
        // rather than passing for an absent lock or job.
        if (*text != NONE) {
            *number = number_in<std::uint64_t>(*text);
            if (!*number) {
                return std::nullopt;
            }
        }
    }
    // With exactly six arguments the tool is empty, which is accepted here; the caller decides
    // whether it needs one.
    run.tool.assign(arguments.begin() + FIXED_ARGUMENTS, arguments.end());
    return run;
}

} // namespace brenvik
