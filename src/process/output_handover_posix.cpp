/*
 * Starts the reader process with a fixed layout of descriptors and follows it over a socket pair,
 * the lifeline. start gives the reader one end and keeps the other in the returned object; bytes
 * read from that end go through take, which cuts them into lines and parses them into reports. The
 * text form of a report is written and parsed here, so both directions share the same prefixes.
 * Either finish or the destructor closes the lifeline and then reaps the reader, in that order.
 */
#include "process/output_handover_posix.h"

#include "process/deadline.h"
#include "process/output_handover.h"
#include "process/spawn_setup_posix.h"

#include <cerrno>
#include <charconv>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace brenvik {

namespace {

constexpr std::string_view START_FAILED = "failed ";
constexpr std::string_view EXITED = "exited ";
constexpr std::string_view TIMED_OUT = "timed-out";

std::string failure_text(const std::string& reader, int error) {
    return reader + ": " + std::generic_category().message(error);
}

// The number must fill the rest of the line: "exited 3" gives Exited with 3, while "exited " or
// "exited 3x" gives nothing.
std::optional<ToolReport> parsed_report(std::string_view line) {
    if (line == TIMED_OUT) {
        return ToolReport{ToolReport::Kind::TimedOut, 0};
    }
    for (const auto& [prefix, kind] : {std::pair{START_FAILED, ToolReport::Kind::StartFailed},
                                       std::pair{EXITED, ToolReport::Kind::Exited}}) {
        if (line.substr(0, prefix.size()) == prefix) {
            std::int64_t value = 0;
            const char* const end = line.data() + line.size();
            const auto [stop, error] = std::from_chars(line.data() + prefix.size(), end, value);
            if (error == std::errc() && stop == end) {
                return ToolReport{kind, value};
            }
        }
    }
    return std::nullopt;
}

// Repeats the wait when a signal interrupts it, as giving up there would leave the reader a
// zombie. The status is dropped.
void reap(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::string report_line(const ToolReport& report) {
    switch (report.kind) {
    case ToolReport::Kind::StartFailed:
        return std::string(START_FAILED) + std::to_string(report.value) + '\n';
    case ToolReport::Kind::Exited:
        return std::string(EXITED) + std::to_string(report.value) + '\n';
    case ToolReport::Kind::TimedOut:
        break;
    }
    return std::string(TIMED_OUT) + '\n';
}

std::variant<OutputHandover, std::string>
OutputHandover::start(const std::string& reader, const std::vector<std::string>& tool,
                      int tool_output, int tool_error, int output, int error,
                      const OutputLock& held, std::chrono::steady_clock::time_point deadline) {
    // A socket rather than a pipe, so that a report to a program that is gone raises no
    // SIGPIPE in the reader.
    int lifeline[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, lifeline) != 0) {
        return failure_text(reader, errno);
    }
    // Owned only until start returns: with this copy gone, the reader's exit shows as end of file
    // on the program's end.
    const OwnedEnd reader_end(lifeline[0]);
    OwnedEnd program_end(lifeline[1]);

    std::vector<PlacedEnd> placed = {{tool_input(), STDIN_FILENO},
                                     {PlacedEnd::NULL_DEVICE, STDOUT_FILENO},
                                     {PlacedEnd::NULL_DEVICE, STDERR_FILENO},
                                     {tool_output, READER_TOOL_OUTPUT},
                                     {tool_error, READER_TOOL_ERROR},
                                     {output, READER_OUTPUT},
                                     {error, READER_ERROR},
                                     {reader_end.get(), READER_LIFELINE}};
    // These are the numbers the descriptors get in the reader through `placed`, not the ones they
    // have in this program.
    HandedOverRun told{READER_OUTPUT, READER_ERROR, READER_LIFELINE, {}, {}, 0, tool};
    if (const std::optional<NativeEnd> lock = held.end()) {
        placed.push_back({*lock, READER_LOCK});
        told.lock = READER_LOCK;
    }
    // Sent as a remaining time, from which the reader makes a deadline of its own, so it is
    // measured as late as possible before the start.
    told.milliseconds_left = time_left(deadline).count();
    std::vector<std::string> argv = {reader};
    // Without a lock and with 30000 ms left, the reader's path is followed by 5 6 7 - - 30000 and
    // then the tool's vector.
    for (std::string& argument : reader_arguments(told)) {
        argv.push_back(std::move(argument));
    }
    pid_t pid = 0;
    if (const int spawn_error = spawn_program(argv, placed, pid); spawn_error != 0) {
        return failure_text(reader, spawn_error);
    }
    return OutputHandover(std::move(program_end), pid);
}

// The source's reader becomes 0, so its destructor returns early and the process is reaped by one
// object only.
OutputHandover::OutputHandover(OutputHandover&& other) noexcept
    : lifeline_(std::move(other.lifeline_)), reader_(std::exchange(other.reader_, 0)),
      partial_(std::move(other.partial_)) {}

OutputHandover::~OutputHandover() {
    if (reader_ == 0) {
        return;
    }
    // Must come before the wait: the reader stays while the lifeline holds, even after its tool
    // has ended, until the deadline.
    lifeline_.reset();
    // The reader is reaped by its own id, never by waiting for any child: that would take a
    // tool's status from the runner of another run.
    try {
        std::thread(reap, reader_).detach();
    } catch (const std::system_error&) {
        // Without a thread the run waits here for the reader's end.
        reap(reader_);
    }
}

void OutputHandover::finish() {
    lifeline_.reset();
    reap(reader_);
    // Once reaped, the id may be given to another process; 0 keeps the destructor from waiting on
    // it again.
    reader_ = 0;
}

// Chunks need not match lines: "exited 0\nti" gives one report and keeps "ti" until a later chunk
// completes it. A complete line that does not parse is dropped without notice.
std::vector<ToolReport> OutputHandover::take(std::string_view chunk) {
    partial_.append(chunk);
    std::vector<ToolReport> reports;
    std::size_t start = 0;
    for (std::size_t end = partial_.find('\n'); end != std::string::npos;
         end = partial_.find('\n', start)) {
        if (const std::optional<ToolReport> report =
                parsed_report(std::string_view(partial_).substr(start, end - start))) {
            reports.push_back(*report);
        }
        start = end + 1;
    }
    // Without a newline `start` is still 0, so nothing is erased and the text waits whole.
    partial_.erase(0, start);
    return reports;
}

} // namespace brenvik
