#include "process/output_handover.h"
#include "process/output_lock.h"
#include "process/process_runner.h"
#include "support/standin.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <variant>

// The output reader that each run starts beside its tool, which takes the tool's pipes over
// when the program ends before the tool, however it ends. Forked children play the program.
namespace brenvik {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The reader lies beside this test, as beside the program.
std::string reader() {
    return (fs::read_symlink("/proc/self/exe").parent_path() / OUTPUT_READER_NAME).string();
}

struct Channel {
    int reader_end = -1;
    int tool_end = -1;
};

Channel channel() {
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    return {ends[0], ends[1]};
}

// Forks the program: it runs `before`, starts the reader for the pipes, runs `after` and
// ends without a word to the reader.
void hand_over_in_child(const Channel& output, const Channel& error,
                        const std::function<void()>& before, const std::function<void()>& after) {
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        before();
        auto handover =
            OutputHandover::start(reader(), output.reader_end, error.reader_end, OutputLock(),
                                  std::chrono::steady_clock::now() + 60s, std::nullopt);
        after();
        _exit(std::holds_alternative<OutputHandover>(handover) ? 0 : 1);
    }
    close(output.reader_end);
    close(error.reader_end);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Writes `count` bytes within `limit`; false when the reader does not take them in time.
bool write_within(int fd, std::size_t count, std::chrono::milliseconds limit) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const std::string chunk(65536, 'x');
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (count > 0) {
        pollfd writable{fd, POLLOUT, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(&writable, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        const ssize_t written = write(fd, chunk.data(), std::min(count, chunk.size()));
        if (written < 0 && errno != EAGAIN) {
            return false;
        }
        count -= written > 0 ? static_cast<std::size_t>(written) : 0;
    }
    return true;
}

// Whether `fd` reaches its end (every writer gone) within `limit`.
bool ends_within(int fd, std::chrono::milliseconds limit) {
    pollfd readable{fd, POLLIN, 0};
    std::array<char, 64> buffer;
    return poll(&readable, 1, static_cast<int>(limit.count())) == 1 &&
           read(fd, buffer.data(), buffer.size()) == 0;
}

// The program reads the same pipes as the output reader until it ends: both may be woken,
// and one of them finds nothing to read. Here the program reads standard error for 100 ms
// after starting the reader while the tool writes it a line at a time, and ends; then,
// while standard error stays open and quiet, the tool floods standard output. An output reader that
// waited on standard error would never take standard output, and the tool would wait for ever. Who
// wins each line is up to the scheduler, so a few rounds.
TEST(OutputReader, NeverWaitsOnOnePipeWhileTheToolWritesTheOther) {
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        const Channel output = channel();
        const Channel error = channel();
        std::thread tool([&] {
            for (int line = 0; line < 200; ++line) {
                ASSERT_EQ(write(error.tool_end, "e\n", 2), 2);
                std::this_thread::sleep_for(300us);
            }
        });
        hand_over_in_child(
            output, error, [] {},
            [&] {
                std::array<char, 16> taken;
                pollfd readable{error.reader_end, POLLIN, 0};
                const auto stop = std::chrono::steady_clock::now() + 100ms;
                while (std::chrono::steady_clock::now() < stop) {
                    if (poll(&readable, 1, 10) == 1) {
                        read(error.reader_end, taken.data(), taken.size());
                    }
                }
            });
        tool.join();

        EXPECT_TRUE(write_within(output.tool_end, 2 << 20, 5s));
        close(output.tool_end);
        close(error.tool_end);
    }
}

// The reader closes every descriptor but its pipes, also where close_range is refused (an
// old kernel, a seccomp profile): a launcher's pipe that the program inherited must not stay
// open in the reader, or the launcher waits until the tools end.
TEST(OutputReader, KeepsNoOtherDescriptorWhenCloseRangeIsRefused) {
    const Channel output = channel();
    const Channel error = channel();
    int launcher[2];
    ASSERT_EQ(pipe(launcher), 0);

    hand_over_in_child(
        output, error,
        [&] {
            close(launcher[0]);
            std::array<sock_filter, 4> refuse_close_range = {{
                BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
                BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close_range, 0, 1),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
                BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            }};
            sock_fprog program{refuse_close_range.size(), refuse_close_range.data()};
            if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
                _exit(2);
            }
        },
        [] {});
    close(launcher[1]);

    EXPECT_TRUE(ends_within(launcher[0], 20s));
    // The reader still runs: it reads what the tool writes.
    EXPECT_TRUE(write_within(output.tool_end, 1 << 20, 20s));
    close(launcher[0]);
    close(output.tool_end);
    close(error.tool_end);
}

// How a program ends while its tool writes: whichever way, the tool finishes its work.
enum class ProgramEnd { Killed, ExitedAtOnce };

struct ProgramRun {
    std::vector<std::string> tool;
    std::chrono::milliseconds time_limit;
    std::string lock_key;
};

// Forks the program: it takes the output's lock (when a key is given), runs the tool with
// its reader on a thread of its own, and ends once the tool has written something.
void program_ending_mid_run(const ProgramRun& run, ProgramEnd end) {
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        static OutputLockResult lock =
            run.lock_key.empty() ? OutputLockResult(OutputLock()) : OutputLock::take(run.lock_key);
        if (!std::holds_alternative<OutputLock>(lock)) {
            _exit(3);
        }
        static int arrived[2];
        if (pipe(arrived) != 0) {
            _exit(4);
        }
        std::thread([&run] {
            run_process(
                run.tool, run.time_limit,
                [](std::string&, std::string_view) {
                    [[maybe_unused]] const ssize_t written = write(arrived[1], "x", 1);
                },
                std::get<OutputLock>(lock), reader());
            _exit(5);
        }).detach();
        char byte = 0;
        [[maybe_unused]] const ssize_t got = read(arrived[0], &byte, 1);
        if (end == ProgramEnd::Killed) {
            raise(SIGKILL);
        }
        // As Qt's Wayland plugin ends the program when the compositor goes: no exit handler,
        // no destructor runs.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    ASSERT_TRUE(end == ProgramEnd::Killed ? WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL
                                          : WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status;
}

bool ended_within(std::uint64_t id, std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (process_running(id) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(20ms);
    }
    return !process_running(id);
}

// A tool that ends at once when a write fails (as a Python tool ends on BrokenPipeError)
// finishes its work all the same, and the output stays locked until it has.
TEST(OutputReader, TheToolFinishesHoweverTheProgramEnds) {
    for (const ProgramEnd end : {ProgramEnd::Killed, ProgramEnd::ExitedAtOnce}) {
        SCOPED_TRACE(end == ProgramEnd::Killed ? "SIGKILL" : "_exit");
        const TempDir dir;
        const fs::path tool_id = dir.path() / "tool.pid";
        const fs::path finished = dir.path() / "finished";
        const std::string key = (dir.path() / "game.chd").string();
        program_ending_mid_run({standin({"pidfile=" + tool_id.string(), "progress=strict",
                                         "pidfile=" + finished.string()}),
                                60s, key},
                               end);

        EXPECT_TRUE(std::holds_alternative<OutputLockBusy>(OutputLock::take(key)))
            << "the lock went with the program";
        EXPECT_TRUE(ended_within(process_id_in(tool_id), 20s));
        EXPECT_TRUE(fs::exists(finished)) << "the tool did not finish its work";
        bool free = false;
        for (int tries = 0; tries < 100 && !free; ++tries) {
            free = std::holds_alternative<OutputLock>(OutputLock::take(key));
            std::this_thread::sleep_for(free ? 0ms : 50ms);
        }
        EXPECT_TRUE(free) << "the lock outlived the tool";
    }
}

// The run's time limit outlives the program: the reader ends a hung tool and what it
// started when it passes, as the program would have.
TEST(OutputReader, EndsAHungToolAndWhatItStartedAtTheTimeLimit) {
    const TempDir dir;
    const fs::path tool_id = dir.path() / "tool.pid";
    const fs::path started_id = dir.path() / "started.pid";
    program_ending_mid_run(
        {standin({"pidfile=" + tool_id.string(), "spawn=2", "pidfile=" + started_id.string(),
                  "sleep=60000", "out=x", "sleep=60000"}),
         3s,
         {}},
        ProgramEnd::Killed);

    EXPECT_TRUE(ended_within(process_id_in(tool_id), 20s));
    EXPECT_TRUE(ended_within(process_id_in(started_id), 20s));
}

// A reader that cannot be started fails the run before its tool starts.
TEST(OutputReader, ARunWhoseReaderCannotStartStartsNoTool) {
    const TempDir dir;
    const fs::path tool_id = dir.path() / "tool.pid";
    const std::string missing = (dir.path() / OUTPUT_READER_NAME).string();

    const ProcessResult result = run_process(standin({"pidfile=" + tool_id.string()}), 60s,
                                             append_chunk, OutputLock(), missing);

    const ProcessFailure failure = failure_of(result);
    EXPECT_EQ(failure.kind, ProcessFailure::Kind::Other);
    EXPECT_NE(failure.description.find(missing), std::string::npos) << failure.description;
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(fs::exists(tool_id));
}

} // namespace
} // namespace brenvik
