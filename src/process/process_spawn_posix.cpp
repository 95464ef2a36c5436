#include "base/owned_end.h"
#include "process/output_handover_posix.h"
#include "process/pipe_reading_posix.h"
#include "process/process_runner.h"
#include "process/process_spawn.h"
#include "process/spawn_setup_posix.h"
#include "process/tool_child_posix.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace brenvik {

namespace {

using Clock = std::chrono::steady_clock;

// How long past the time limit a run waits for its output reader to say that the limit has
// ended the tool, before it ends without that word: the reader may be stopped or starved.
constexpr std::chrono::seconds READER_GRACE{30};

struct Pipe {
    OwnedEnd read_end;
    OwnedEnd write_end;
};

// Every end is close-on-exec, so a child started by another thread at the same moment
// never holds one of this run's pipes open (only the placing of an end in the child's file
// actions makes it survive exec). The reading end does not block: the output reader holds
// the same pipe, and a read that finds nothing because the other took it first must not
// wait for more while the tool waits for the other pipe to be read.
int open_pipe(Pipe& pipe) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return errno;
    }
    pipe.read_end = OwnedEnd(ends[0]);
    pipe.write_end = OwnedEnd(ends[1]);
    if (fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK) != 0) {
        return errno;
    }
    return 0;
}

ProcessFailure other_failure(int error) {
    return {ProcessFailure::Kind::Other, std::generic_category().message(error)};
}

ProcessFailure start_failure(int error) {
    return error == ENOENT ? ProcessFailure{ProcessFailure::Kind::NotFound, {}}
                           : other_failure(error);
}

// What a run collects from its tool's two pipes. Nothing in the reading throws but the
// appender; once it has, the output is dropped as it arrives, and the run ends as a failure
// when the tool has.
class Collection {
public:
    Collection(ChunkAppender append, int output, int error)
        : append_(append), output_{output, taker(result_.standard_output)},
          error_{error, taker(result_.standard_error)} {}
    Collection(const Collection&) = delete;
    Collection& operator=(const Collection&) = delete;

    ReadEnd& output() { return output_; }
    ReadEnd& error() { return error_; }
    bool at_end() const { return !output_.open && !error_.open; }

    ProcessResult result(std::int64_t exit_status) {
        if (failure_) {
            return ProcessFailure{ProcessFailure::Kind::Other, std::move(*failure_)};
        }
        result_.exit_status = exit_status;
        return std::move(result_);
    }

private:
    std::function<void(std::string_view)> taker(std::string& collected) {
        return [this, &collected](std::string_view chunk) {
            if (failure_) {
                return;
            }
            try {
                append_(collected, chunk);
            } catch (...) {
                failure_.emplace(current_exception_text());
                std::string().swap(result_.standard_output);
                std::string().swap(result_.standard_error);
            }
        };
    }

    ChunkAppender append_;
    ProcessOutput result_;
    std::optional<std::string> failure_;
    ReadEnd output_;
    ReadEnd error_;
};

// The program is the tool's parent: it ends the tool's group at the limit itself.
ProcessResult collect_from_child(const std::vector<std::string>& argv, Clock::time_point deadline,
                                 Pipe& output, Pipe& error, Collection& collection) {
    std::variant<ToolChild, int> started =
        ToolChild::start(argv, tool_input(), output.write_end.get(), error.write_end.get());
    // From here on only the tool and what it starts hold the writing ends, so each pipe
    // reaches its end once they have all closed it.
    output.write_end.reset();
    error.write_end.reset();
    if (const int* failure = std::get_if<int>(&started)) {
        return start_failure(*failure);
    }
    ToolChild& tool = std::get<ToolChild>(started);
    ReadEnd exited{tool.exit_notice()};
    const std::array<ReadEnd*, 3> ends = {&collection.output(), &collection.error(), &exited};
    while (!collection.at_end() || exited.open) {
        if (const int outcome = read_ready_ends(ends, deadline); outcome != 0) {
            tool.end_group();
            tool.reap();
            if (outcome == ETIMEDOUT) {
                return ProcessFailure{ProcessFailure::Kind::TimedOut, {}};
            }
            return other_failure(outcome);
        }
    }
    const std::int64_t status = tool.exit_status();
    tool.reap();
    return collection.result(status);
}

// The output reader is the tool's parent: it says how the tool ended, and ends it at the
// limit.
ProcessResult collect_through_reader(const std::string& reader,
                                     const std::vector<std::string>& argv,
                                     Clock::time_point deadline, const OutputLock& held,
                                     Pipe& output, Pipe& error, Collection& collection) {
    auto started =
        OutputHandover::start(reader, argv, output.write_end.get(), error.write_end.get(),
                              output.read_end.get(), error.read_end.get(), held, deadline);
    output.write_end.reset();
    error.write_end.reset();
    if (auto* failure = std::get_if<std::string>(&started)) {
        return ProcessFailure{ProcessFailure::Kind::Other, std::move(*failure)};
    }
    OutputHandover& handover = std::get<OutputHandover>(started);
    std::optional<ToolReport> ending;
    ReadEnd lifeline{handover.lifeline(), [&](std::string_view chunk) {
                         for (const ToolReport& report : handover.take(chunk)) {
                             ending = report;
                         }
                     }};
    const Clock::time_point give_up =
        deadline < Clock::time_point::max() - READER_GRACE ? deadline + READER_GRACE : deadline;
    const std::array<ReadEnd*, 3> ends = {&collection.output(), &collection.error(), &lifeline};
    for (;;) {
        if (ending && ending->kind == ToolReport::Kind::StartFailed) {
            handover.finish();
            return start_failure(static_cast<int>(ending->value));
        }
        if (ending && ending->kind == ToolReport::Kind::TimedOut) {
            handover.finish();
            return ProcessFailure{ProcessFailure::Kind::TimedOut, {}};
        }
        if (ending && collection.at_end()) {
            handover.finish();
            return collection.result(ending->value);
        }
        if (!ending && !lifeline.open) {
            return ProcessFailure{ProcessFailure::Kind::Other,
                                  "The output reader was lost before its tool ended."};
        }
        if (const int outcome = read_ready_ends(ends, give_up); outcome != 0) {
            if (outcome == ETIMEDOUT) {
                return ProcessFailure{ProcessFailure::Kind::TimedOut, {}};
            }
            return other_failure(outcome);
        }
    }
}

} // namespace

// The desktop portal's hold on the session goes with this program on POSIX, so the reason has
// nobody to be given to once the program is gone.
ProcessResult spawn_and_collect(const std::vector<std::string>& argv,
                                std::chrono::steady_clock::time_point deadline,
                                ChunkAppender append, const OutputLock& held,
                                const std::optional<std::string>& reader, std::string_view) {
    Pipe output;
    Pipe error;
    for (Pipe* pipe : {&output, &error}) {
        if (const int failure = open_pipe(*pipe); failure != 0) {
            return other_failure(failure);
        }
    }
    Collection collection(append, output.read_end.get(), error.read_end.get());
    if (reader) {
        return collect_through_reader(*reader, argv, deadline, held, output, error, collection);
    }
    return collect_from_child(argv, deadline, output, error, collection);
}

void prepare_process_for_tools() {
    signal(SIGCHLD, SIG_DFL);
}

} // namespace brenvik
