#include "process/deadline.h"
#include "process/output_handover.h"
#include "process/output_reader.h"
#include "process/pipe_reading_win32.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <windows.h>

namespace brenvik {

namespace {

HANDLE handle_numbered(std::uint64_t number) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number));
}

// Waits for the lifeline to break, and gives the tool's process where the program handed it
// over meanwhile: the program writes the number of this process's copy of the tool's handle
// on it and nothing else, and closes its end when the run is over or it ends, however.
std::optional<HANDLE> tool_until_lifeline_breaks(HANDLE lifeline) {
    std::array<char, sizeof(std::uint64_t)> number{};
    std::size_t got = 0;
    DWORD count = 0;
    while (got < number.size() &&
           ReadFile(lifeline, number.data() + got, static_cast<DWORD>(number.size() - got), &count,
                    nullptr)) {
        got += count;
    }
    char more = 0;
    while (got == number.size() && ReadFile(lifeline, &more, 1, &count, nullptr)) {
    }
    if (got < number.size()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    std::memcpy(&value, number.data(), sizeof(value));
    return handle_numbered(value);
}

} // namespace

int read_handed_over_output(const std::vector<std::string>& arguments) {
    const std::optional<HandedOverRun> run = handed_over_run(arguments);
    if (!run) {
        return 2;
    }
    const auto deadline = deadline_after(std::chrono::milliseconds(run->milliseconds_left));
    const std::optional<HANDLE> tool = tool_until_lifeline_breaks(handle_numbered(run->lifeline));

    // The program is gone, or its run is over: the pipes are read to their end, so that the
    // tool's writes never fail, and the reader lasts as long as the tool, whatever happened
    // to its pipes, to end it at the time limit. Without the tool's process (the program
    // ended before it could hand it over) only the pipes tell when the run is over.
    PipeReader output;
    PipeReader error;
    bool failed = false;
    for (const auto& [pipe, number] :
         {std::pair{&output, run->output}, std::pair{&error, run->error}}) {
        failed = pipe->open(handle_numbered(number)).has_value() || failed;
    }
    RunWatch watch(output, error, tool.value_or(nullptr));
    while (!watch.over()) {
        const RunEvent event = watch.next(deadline);
        if (event.kind == RunEvent::Kind::DeadlinePassed) {
            // The run's time limit: the tool and what it started end, as the program would
            // have ended them, the tool through its own handle where the job does not hold
            // it. The reader ends with them and lets go of the output's lock, also where a
            // process outside the job still holds the pipes.
            if (run->job) {
                TerminateJobObject(handle_numbered(*run->job), ERROR_TIMEOUT);
            }
            if (tool) {
                TerminateProcess(*tool, ERROR_TIMEOUT);
            }
            break;
        }
        if (event.kind == RunEvent::Kind::WaitFailed) {
            return 1;
        }
        failed = event.kind == RunEvent::Kind::PipeFailed || failed;
    }
    return failed ? 1 : 0;
}

} // namespace brenvik
