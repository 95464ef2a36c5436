#pragma once

#include "base/platform.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvik {

// The small program that reads a running tool's output once this program has ended. It
// lies beside this program's own file and holds nothing of this program's memory.
inline constexpr std::string_view OUTPUT_READER_NAME =
    IS_WINDOWS ? "brenvik-output-reader.exe" : "brenvik-output-reader";

// For a program that is about to exit while tools still run: hands the reading ends of
// every running tool's pipes to the output reader, which outlives the program and reads
// them to their end, so that a tool's writes never fail and it finishes its work. From
// then on no run starts any more. Returns at once; the tools are left running, untouched.
// Gives the reason when no reader could be started. Only the first call hands anything
// over.
std::optional<std::string> hand_over_running_output();

// One run as the reader is told of it on its command line: the numbers of its two pipe
// ends (descriptors on POSIX, handles on Windows), then those of what it holds for as long
// as the pipes are open.
struct HandedOverRun {
    std::vector<std::uint64_t> pipes;
    std::vector<std::uint64_t> held;
};

// The argument that tells the reader of `run`, and back: "OUT,ERR" followed by ",N" for
// each number held. Nothing when an argument is not of that form.
std::string reader_argument(const HandedOverRun& run);
std::optional<HandedOverRun> handed_over_run(std::string_view argument);

// The output reader's whole life: reads the pipes of the runs its arguments name until all
// are at their end, and lets go of what each run holds once that run's pipes are. Gives
// the exit status: 0 when every pipe got to its end, 1 when reading one failed, 2 for
// arguments it cannot read.
int read_handed_over_output(const std::vector<std::string>& arguments);

} // namespace brenvik
