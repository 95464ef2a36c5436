#include "process/output_handover.h"
#include "process/output_lock.h"
#include "process/process_runner.h"
#include "support/standin.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <variant>

// The output reader that each run starts, which starts the tool and is its parent, and takes
// the tool's pipes over when the program ends before the tool, however it ends. Forked
// children play the program.
namespace brenvik {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The reader lies beside this test, as beside the program.
std::string reader() {
    return (fs::read_symlink("/proc/self/exe").parent_path() / OUTPUT_READER_NAME).string();
}

bool ended_within(std::uint64_t id, std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (process_running(id) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(20ms);
    }
    return !process_running(id);
}

// Whether the lock on `key` can be taken within `limit`.
bool free_within(const std::string& key, std::chrono::milliseconds limit) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    do {
        if (std::holds_alternative<OutputLock>(OutputLock::take(key))) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < give_up);
    return false;
}

// Whether `fd` reaches its end (every writer gone) within `limit`.
bool ends_within(int fd, std::chrono::milliseconds limit) {
    pollfd readable{fd, POLLIN, 0};
    std::array<char, 64> buffer;
    return poll(&readable, 1, static_cast<int>(limit.count())) == 1 &&
           read(fd, buffer.data(), buffer.size()) == 0;
}

// A shell script written at run time, as a tool that behaves as no stand-in does.
std::vector<std::string> script(const TempDir& dir, const std::string& body) {
    const fs::path file = dir.path() / "tool.sh";
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, fs::perms::owner_all);
    return {file.string()};
}

// How a program ends while its tool writes: whichever way, the tool finishes its work.
enum class ProgramEnd { Killed, ExitedAtOnce };

struct ProgramRun {
    std::vector<std::string> tool;
    std::chrono::milliseconds time_limit;
    std::string lock_key;
};

// Forks the program: it runs `before`, takes the output's lock (when a key is given), runs
// the tool with its reader on a thread of its own, and ends once the tool has written
// something.
void program_ending_mid_run(
    const ProgramRun& run, ProgramEnd end, const std::function<void()>& before = [] {}) {
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        before();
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

// The tool finishes its work and the output stays locked until it has, however the program
// ends and whatever the tool does with its pipes: a tool that ends at once when a write
// fails (as a Python tool ends on BrokenPipeError); one that floods standard output while
// standard error stays open and quiet, which a reader waiting on one pipe would never take;
// one that lets go of both streams (a wrapper's exec >/dev/null) and writes on.
TEST(OutputReader, TheToolFinishesHoweverTheProgramEnds) {
    const struct {
        const char* name;
        std::vector<std::string> work;
    } tools[] = {
        {"stops at its first failed write", {"progress=strict"}},
        {"floods one pipe while the other is quiet", {"errlines=50", "outfill=4194304"}},
        {"lets go of its streams", {"out=x", "release", "sleep=2000"}},
    };
    for (const auto& tool : tools) {
        for (const ProgramEnd end : {ProgramEnd::Killed, ProgramEnd::ExitedAtOnce}) {
            SCOPED_TRACE(std::string(tool.name) +
                         (end == ProgramEnd::Killed ? ", SIGKILL" : ", _exit"));
            const TempDir dir;
            const fs::path tool_id = dir.path() / "tool.pid";
            const fs::path finished = dir.path() / "finished";
            const std::string key = (dir.path() / "game.chd").string();
            std::vector<std::string> actions = {"pidfile=" + tool_id.string()};
            actions.insert(actions.end(), tool.work.begin(), tool.work.end());
            actions.insert(actions.end(), {"sleep=1500", "pidfile=" + finished.string()});
            program_ending_mid_run({standin(actions), 60s, key}, end);

            // Long enough for a reader that followed the pipes alone to be gone.
            std::this_thread::sleep_for(500ms);
            EXPECT_TRUE(std::holds_alternative<OutputLockBusy>(OutputLock::take(key)))
                << "the lock went before the tool";
            EXPECT_TRUE(ended_within(process_id_in(tool_id), 20s));
            EXPECT_TRUE(fs::exists(finished)) << "the tool did not finish its work";
            EXPECT_TRUE(free_within(key, 5s)) << "the lock outlived the tool";
        }
    }
}

// The reader closes every descriptor but its own, also where close_range is refused (an old
// kernel, a seccomp profile): a launcher's pipe that the program inherited must not stay open
// in the reader or its tool, or the launcher waits until the tools end.
TEST(OutputReader, KeepsNoOtherDescriptorWhenCloseRangeIsRefused) {
    const TempDir dir;
    const fs::path tool_id = dir.path() / "tool.pid";
    int launcher[2];
    ASSERT_EQ(pipe(launcher), 0);

    program_ending_mid_run(
        {standin({"pidfile=" + tool_id.string(), "out=x", "sleep=60000"}), 60s, {}},
        ProgramEnd::Killed, [&] {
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
        });
    close(launcher[1]);

    EXPECT_TRUE(ends_within(launcher[0], 20s));
    const std::uint64_t tool = process_id_in(tool_id);
    EXPECT_TRUE(process_running(tool)) << "the tool went with the program";
    end_process(tool);
    close(launcher[0]);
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

// A tool that exits and leaves a process of its own holding its pipes, outside its group (a
// daemon): the run waits for the pipes until the time limit, then says it timed out and lets
// go of the output, and neither the tool nor the reader is left. The process that left the
// group is out of reach and keeps running.
TEST(OutputReader, ADaemonHoldingThePipesKeepsTheOutputNoLongerThanTheLimit) {
    for (const bool with_reader : {true, false}) {
        SCOPED_TRACE(with_reader ? "with the reader" : "without a reader");
        const TempDir dir;
        const fs::path tool_id = dir.path() / "tool.pid";
        const fs::path daemon_id = dir.path() / "daemon.pid";
        const std::string key = (dir.path() / "game.chd").string();
        OutputLockResult lock = OutputLock::take(key);
        ASSERT_TRUE(std::holds_alternative<OutputLock>(lock));

        const ProcessResult result = run_process(
            script(dir, "echo $$ > '" + tool_id.string() + "'\nsetsid sleep 60 &\necho $! > '" +
                            daemon_id.string() + "'\nexit 0"),
            2s, append_chunk, std::get<OutputLock>(lock),
            with_reader ? std::optional(reader()) : std::nullopt);
        lock = OutputLockBusy{};

        EXPECT_EQ(failure_of(result).kind, ProcessFailure::Kind::TimedOut);
        EXPECT_TRUE(std::holds_alternative<OutputLock>(OutputLock::take(key)))
            << "the output stayed locked";
        EXPECT_FALSE(process_running(process_id_in(tool_id)));
        int status = 0;
        EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "a reader was left unreaped";
        const std::uint64_t daemon = process_id_in(daemon_id);
        EXPECT_TRUE(process_running(daemon));
        end_process(daemon);
    }
}

// A reader that is killed mid-run does not leave the run waiting: it ends at once and says
// that its reader was lost.
TEST(OutputReader, ARunWhoseReaderIsKilledEndsAndSaysSo) {
    const TempDir dir;
    const fs::path tool_id = dir.path() / "tool.pid";
    std::thread killer([&] {
        const std::uint64_t tool = process_id_in(tool_id);
        std::ifstream stat("/proc/" + std::to_string(tool) + "/stat");
        std::string id, name, state;
        pid_t parent = 0;
        stat >> id >> name >> state >> parent;
        EXPECT_GT(parent, 1);
        kill(parent, SIGKILL);
    });
    const auto started = std::chrono::steady_clock::now();
    const ProcessResult result =
        run_process(standin({"pidfile=" + tool_id.string(), "sleep=30000"}), 60s, append_chunk,
                    OutputLock(), reader());
    killer.join();

    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    const ProcessFailure failure = failure_of(result);
    EXPECT_EQ(failure.kind, ProcessFailure::Kind::Other);
    EXPECT_EQ(failure.description, "The output reader was lost before its tool ended.");
    end_process(process_id_in(tool_id));
}

// Forks a child that runs `body` and ends with the status it gives; gives that status, or
// -1 for a child that ended otherwise.
int status_of_child(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// In a process group of its own a tool that read the program's terminal would be stopped
// (SIGTTIN), and the run would wait for it until the time limit: where the program's standard
// input is a terminal, the tool reads the null device. Other standard input reaches the tool.
TEST(OutputReader, AToolNeverWaitsOnTheProgramsTerminal) {
    const TempDir dir;
    const std::vector<std::string> tool = script(dir, "read line\necho \"read $? $line\"");
    const std::string reader_path = reader();
    for (const bool from_terminal : {true, false}) {
        for (const bool with_reader : {true, false}) {
            SCOPED_TRACE(std::string(from_terminal ? "a terminal" : "a pipe") +
                         (with_reader ? ", with the reader" : ", without a reader"));
            const std::string expected = from_terminal ? "read 1 \n" : "read 0 hello\n";
            const int status = status_of_child([&] {
                int input = -1;
                if (from_terminal) {
                    // A session of its own whose controlling terminal is a new one, as when
                    // started from a terminal window.
                    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
                    if (setsid() < 0 || terminal < 0 || grantpt(terminal) != 0 ||
                        unlockpt(terminal) != 0) {
                        return 20;
                    }
                    input = open(ptsname(terminal), O_RDWR);
                } else {
                    int ends[2];
                    if (pipe(ends) != 0 || write(ends[1], "hello\n", 6) != 6) {
                        return 20;
                    }
                    close(ends[1]);
                    input = ends[0];
                }
                if (input < 0 || dup2(input, STDIN_FILENO) < 0) {
                    return 21;
                }
                const ProcessResult result =
                    run_process(tool, 5s, append_chunk, OutputLock(),
                                with_reader ? std::optional(reader_path) : std::nullopt);
                if (const auto* output = std::get_if<ProcessOutput>(&result)) {
                    return output->standard_output == expected ? 0 : 22;
                }
                return std::get<ProcessFailure>(result).kind == ProcessFailure::Kind::TimedOut ? 23
                                                                                               : 24;
            });
            EXPECT_EQ(status, 0) << "22: other output, 23: timed out, 24: failed";
        }
    }
}

// Started as the first process of a namespace (a container without an init), the program is
// where every orphan ends up, and it reaps its readers by their ids: runs leave no zombie.
TEST(OutputReader, RunsAsTheFirstProcessLeaveNoZombie) {
    const TempDir dir;
    const std::string reader_path = reader();
    const std::vector<std::string> tool = standin({"out=x"});
    const int status = status_of_child([&] {
        // Children of this process from here on are in a namespace of their own.
        if (unshare(CLONE_NEWPID) != 0) {
            return 30;
        }
        return status_of_child([&] {
            if (getpid() != 1) {
                return 20;
            }
            for (int run = 0; run < 5; ++run) {
                if (!std::holds_alternative<ProcessOutput>(
                        run_process(tool, 60s, append_chunk, OutputLock(), reader_path))) {
                    return 21;
                }
            }
            // Anything left over, reaped or not, would be a child of this process now.
            std::this_thread::sleep_for(500ms);
            int left = 0;
            return waitpid(-1, &left, WNOHANG) == -1 && errno == ECHILD ? 0 : 22;
        });
    });
    if (status == 30 && std::getenv("CI") == nullptr) {
        GTEST_SKIP() << "no process namespace of its own here (it needs root)";
    }
    EXPECT_EQ(status, 0) << "30: no process namespace, 21: a run failed, 22: a process was left";
}

// Once a tool has been reaped its id is free, and may lead a new group: ending "the tool's
// group" then would end a stranger's. The tool here exits at once and leaves a process of its
// own outside its group holding its pipes, so the run goes on until the time limit; meanwhile a
// stranger is started as a group leader with the tool's id where that id is free (the next id
// a namespace of its own gives out is set through ns_last_pid). Whether the window is alive or
// gone, the stranger outlives the time limit. Run as the first process of that namespace, the
// test also inherits every orphan: where the program is gone, the tool would be reaped here
// unless something else still holds it.
TEST(OutputReader, NoSignalReachesAProcessGivenTheToolsOldId) {
    for (const bool program_killed : {false, true}) {
        SCOPED_TRACE(program_killed ? "the window gone" : "the window alive");
        const TempDir dir;
        const fs::path tool_id = dir.path() / "tool.pid";
        const fs::path daemon_id = dir.path() / "daemon.pid";
        const std::vector<std::string> tool =
            script(dir, "echo $$ > '" + tool_id.string() + "'\nsetsid sleep 30 &\necho $! > '" +
                            daemon_id.string() + "'\nexit 0");
        const std::string reader_path = reader();
        const int status = status_of_child([&] {
            if (unshare(CLONE_NEWPID) != 0) {
                return 30;
            }
            return status_of_child([&] {
                const pid_t program = fork();
                if (program == 0) {
                    run_process(tool, 3s, append_chunk, OutputLock(), reader_path);
                    _exit(0);
                }
                const pid_t old_id = static_cast<pid_t>(process_id_in(tool_id));
                std::this_thread::sleep_for(300ms);
                if (program_killed) {
                    kill(program, SIGKILL);
                    waitpid(program, nullptr, 0);
                }
                // A tool that nothing holds any more is this process's to reap.
                waitpid(old_id, nullptr, WNOHANG);
                std::ofstream("/proc/sys/kernel/ns_last_pid") << old_id - 1 << std::flush;
                const pid_t stranger = fork();
                if (stranger == 0) {
                    setpgid(0, 0);
                    pause();
                    _exit(0);
                }
                std::this_thread::sleep_for(4s);
                const bool alive = waitpid(stranger, nullptr, WNOHANG) == 0;
                kill(stranger, SIGKILL);
                kill(static_cast<pid_t>(process_id_in(daemon_id)), SIGKILL);
                return alive ? 0 : 22;
            });
        });
        if (status == 30 && std::getenv("CI") == nullptr) {
            GTEST_SKIP() << "no process namespace of its own here (it needs root)";
        }
        EXPECT_EQ(status, 0) << "30: no process namespace, 22: the stranger was ended";
    }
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
