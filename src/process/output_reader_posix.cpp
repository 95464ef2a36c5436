#include "process/deadline.h"
#include "process/output_handover.h"
#include "process/output_handover_posix.h"
#include "process/output_reader.h"
#include "process/pipe_reading_posix.h"
#include "process/process_runner.h"
#include "process/process_spawn.h"
#include "process/tool_child_posix.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace brenvik {

namespace {

// Closes every descriptor from `first` on. Where close_range is missing or refused (old
// kernels, some seccomp profiles), each open one that the system lists, or failing that
// every number up to the limit: a descriptor kept by mistake (a launcher's pipe) would
// keep the launcher waiting until the tool ends.
void close_descriptors_from(int first) {
#if BRENVIK_HAVE_CLOSE_RANGE
    if (close_range(static_cast<unsigned>(first), UINT_MAX, 0) == 0) {
        return;
    }
#endif
    if (DIR* const listing = opendir("/dev/fd")) {
        std::vector<int> open;
        while (const dirent* entry = readdir(listing)) {
            char* end = nullptr;
            const long number = std::strtol(entry->d_name, &end, 10);
            if (*end == '\0' && end != entry->d_name && number >= first &&
                number != dirfd(listing)) {
                open.push_back(static_cast<int>(number));
            }
        }
        closedir(listing);
        for (const int fd : open) {
            close(fd);
        }
        return;
    }
    rlimit limit{};
    const int last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                         ? static_cast<int>(std::min<rlim_t>(limit.rlim_cur, INT_MAX))
                         : 1 << 20;
    for (int fd = first; fd < last; ++fd) {
        close(fd);
    }
}

// A report to a program that is gone fails, and raises no SIGPIPE.
void report(const ToolReport& told) {
    const std::string line = report_line(told);
    [[maybe_unused]] const ssize_t sent =
        send(READER_LIFELINE, line.data(), line.size(), MSG_NOSIGNAL);
}

bool laid_out_as_expected(const HandedOverRun& run) {
    return run.output == READER_OUTPUT && run.error == READER_ERROR &&
           run.lifeline == READER_LIFELINE && run.lock.value_or(READER_LOCK) == READER_LOCK &&
           !run.job && !run.tool.empty();
}

} // namespace

int read_handed_over_output(const std::vector<std::string>& arguments) {
    const std::optional<HandedOverRun> run = handed_over_run(arguments);
    if (!run || !laid_out_as_expected(*run)) {
        return 2;
    }
    const auto deadline = deadline_after(std::chrono::milliseconds(run->milliseconds_left));
    close_descriptors_from((run->lock ? READER_LOCK : READER_LIFELINE) + 1);
    prepare_process_for_tools();
    signal(SIGPIPE, SIG_IGN);

    std::variant<ToolChild, int> started =
        ToolChild::start(run->tool, STDIN_FILENO, READER_TOOL_OUTPUT, READER_TOOL_ERROR);
    // From here on only the tool and what it starts hold the writing ends.
    close(READER_TOOL_OUTPUT);
    close(READER_TOOL_ERROR);
    if (const int* error = std::get_if<int>(&started)) {
        report({ToolReport::Kind::StartFailed, *error});
        return 0;
    }
    ToolChild& tool = std::get<ToolChild>(started);

    // While the lifeline holds, the program reads the pipes; once it breaks, this reads them
    // to their end. Either way the reader lasts while the tool runs, and ends the tool's group
    // at the time limit whatever still holds the pipes, a process that left the group among
    // them.
    ReadEnd lifeline{READER_LIFELINE};
    ReadEnd exited{tool.exit_notice()};
    ReadEnd output{READER_OUTPUT};
    ReadEnd error{READER_ERROR};
    bool exit_reported = false;
    bool read_failed = false;
    for (;;) {
        if (!exited.open && !exit_reported) {
            report({ToolReport::Kind::Exited, tool.exit_status()});
            exit_reported = true;
        }
        if (!exited.open && !lifeline.open && !output.open && !error.open) {
            break;
        }
        const std::array<ReadEnd*, 2> while_held = {&lifeline, &exited};
        const std::array<ReadEnd*, 3> once_broken = {&exited, &output, &error};
        const int outcome = lifeline.open ? read_ready_ends(while_held, deadline)
                                          : read_ready_ends(once_broken, deadline);
        if (outcome == ETIMEDOUT) {
            tool.end_group();
            tool.reap();
            report({ToolReport::Kind::TimedOut, 0});
            return 0;
        }
        read_failed = read_failed || outcome != 0;
    }
    tool.reap();
    return read_failed ? 1 : 0;
}

} // namespace brenvik
