#include "base/owned_end.h"
#include "process/deadline.h"
#include "process/output_handover.h"
#include "process/process_runner.h"
#include "process/process_spawn.h"
#include "process/spawn_setup_posix.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace brenvik {

namespace {

struct Pipe {
    OwnedEnd read_end;
    OwnedEnd write_end;
};

// Every end is close-on-exec, so a child started by another thread at the same moment
// never holds one of this run's pipes open (only dup2 in the child's own file actions
// makes an end survive exec, as its standard output or standard error). The reading end
// does not block: the output reader holds the same pipe, and a read that finds nothing
// because the other took it first must not wait for more while the tool waits for the
// other pipe to be read.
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

// Returns 0, or the error of the failed start. glibc, musl and macOS report a failed exec
// (ENOENT, EACCES, ENOEXEC) as posix_spawn's own result, so nothing is guessed beforehand.
int spawn_child(const std::vector<std::string>& argv, int output_fd, int error_fd, pid_t& pid) {
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const std::string& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);

    SpawnSetup setup;
    if (!setup.ready()) {
        return ENOMEM;
    }
    // The tool starts with no blocked signals and SIGPIPE at its default, whatever the
    // starting thread or the program set, so that it behaves as when started from a shell.
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    int error = posix_spawn_file_actions_adddup2(&setup.actions, output_fd, STDOUT_FILENO);
    if (error == 0) {
        error = posix_spawn_file_actions_adddup2(&setup.actions, error_fd, STDERR_FILENO);
    }
    // A descriptor the program inherited without close-on-exec (from a launcher, a terminal
    // multiplexer) is none of the tool's business: it gets its three standard streams only.
    // The tool leads a process group of its own, so that the time limit ends whatever it
    // started along with it, and a Ctrl+C meant for the program in a terminal does not end it.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP;
#if BRENVIK_HAVE_ADDCLOSEFROM_NP
    if (error == 0) {
        error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    }
#elif defined(POSIX_SPAWN_CLOEXEC_DEFAULT)
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#else
#error "Needs posix_spawn_file_actions_addclosefrom_np or POSIX_SPAWN_CLOEXEC_DEFAULT"
#endif
    if (error == 0) {
        error = posix_spawnattr_setflags(&setup.attributes, flags);
    }
    if (error == 0) {
        error = posix_spawnattr_setpgroup(&setup.attributes, 0);
    }
    if (error == 0) {
        error = posix_spawnattr_setsigmask(&setup.attributes, &no_signals);
    }
    if (error == 0) {
        error = posix_spawnattr_setsigdefault(&setup.attributes, &pipe_signal);
    }
    if (error == 0) {
        // posix_spawn, not posix_spawnp: a bare name is the file in the working directory.
        error = posix_spawn(&pid, arguments.front(), &setup.actions, &setup.attributes,
                            arguments.data(), environ);
    }
    return error;
}

// Ends the child and the processes it started, which stay in its process group unless they
// left it. The group keeps the child's id while the child is unreaped, so it is this run's.
void kill_tool(pid_t pid) {
    kill(-pid, SIGKILL);
}

// Blocks until the child has ended, without reaping it, then closes `notice` to wake the
// poll loop. The child stays unreaped until spawn_and_collect reaps it, so its pid cannot be
// reused meanwhile and a kill on time-out can never reach another process.
void watch_exit(pid_t pid, OwnedEnd notice) {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    notice.reset();
}

// Returns 0 with the wait status in `status`, or the error of waitpid.
int reap(pid_t pid, int& status) {
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

std::int64_t exit_status_of(int status) {
    if (WIFSIGNALED(status)) {
        return -static_cast<std::int64_t>(WTERMSIG(status));
    }
    return WEXITSTATUS(status);
}

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
    return static_cast<int>(
        std::min<std::chrono::milliseconds::rep>(time_left(deadline).count(), INT_MAX));
}

} // namespace

ProcessResult spawn_and_collect(const std::vector<std::string>& argv,
                                std::chrono::steady_clock::time_point deadline,
                                ChunkAppender append, const OutputLock& held,
                                const std::optional<std::string>& reader) {
    Pipe output;
    Pipe error;
    Pipe exit_notice;
    for (Pipe* pipe : {&output, &error, &exit_notice}) {
        if (const int failure = open_pipe(*pipe); failure != 0) {
            return other_failure(failure);
        }
    }
    // Breaks its lifeline when the run is over, after the child has been reaped.
    OutputHandover handover;
    if (reader) {
        auto started = OutputHandover::start(*reader, output.read_end.get(), error.read_end.get(),
                                             held, deadline, std::nullopt);
        if (auto* failure = std::get_if<std::string>(&started)) {
            return ProcessFailure{ProcessFailure::Kind::Other, std::move(*failure)};
        }
        handover = std::get<OutputHandover>(std::move(started));
    }

    pid_t pid = 0;
    const int spawn_error = spawn_child(argv, output.write_end.get(), error.write_end.get(), pid);
    // From here on only the child and its descendants hold the write ends, so each pipe
    // reaches its end once they have all closed it.
    output.write_end.reset();
    error.write_end.reset();
    if (spawn_error == ENOENT) {
        return ProcessFailure{ProcessFailure::Kind::NotFound, {}};
    }
    if (spawn_error != 0) {
        return other_failure(spawn_error);
    }
    handover.tool_started(pid);

    std::thread watcher;
    try {
        watcher = std::thread(watch_exit, pid, std::move(exit_notice.write_end));
    } catch (const std::system_error& failure) {
        int status = 0;
        kill_tool(pid);
        reap(pid, status);
        return ProcessFailure{ProcessFailure::Kind::Other, failure.what()};
    }
    // Kills the child and what it started, and waits for the child.
    const auto stop_child = [&] {
        int status = 0;
        kill_tool(pid);
        watcher.join();
        reap(pid, status);
    };

    // Nothing below throws but the appender; once it has, the output is dropped as it
    // arrives and the run ends as a failure when the child has.
    ProcessOutput result;
    std::optional<std::string> collect_failure;
    std::array<pollfd, 3> watched = {{{output.read_end.get(), POLLIN, 0},
                                      {error.read_end.get(), POLLIN, 0},
                                      {exit_notice.read_end.get(), POLLIN, 0}}};
    const std::array<std::string*, 3> sinks = {&result.standard_output, &result.standard_error,
                                               nullptr};
    std::size_t open_count = watched.size();
    std::array<char, 65536> buffer;
    while (open_count > 0) {
        const int wait_ms = milliseconds_until(deadline);
        if (wait_ms == 0) {
            stop_child();
            return ProcessFailure{ProcessFailure::Kind::TimedOut, {}};
        }
        if (poll(watched.data(), watched.size(), wait_ms) < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int failure = errno;
            stop_child();
            return other_failure(failure);
        }
        for (std::size_t k = 0; k < watched.size(); ++k) {
            pollfd& entry = watched[k];
            if (entry.fd < 0 || entry.revents == 0) {
                continue;
            }
            const ssize_t count = read(entry.fd, buffer.data(), buffer.size());
            if (count > 0) {
                if (sinks[k] != nullptr && !collect_failure) {
                    try {
                        append(*sinks[k], {buffer.data(), static_cast<std::size_t>(count)});
                    } catch (...) {
                        collect_failure.emplace(current_exception_text());
                        std::string().swap(result.standard_output);
                        std::string().swap(result.standard_error);
                    }
                }
            } else if (count == 0) {
                entry.fd = -1;
                --open_count;
            } else if (errno != EINTR && errno != EAGAIN) {
                const int failure = errno;
                stop_child();
                return other_failure(failure);
            }
        }
    }

    watcher.join();
    int status = 0;
    if (const int failure = reap(pid, status); failure != 0) {
        return other_failure(failure);
    }
    if (collect_failure) {
        return ProcessFailure{ProcessFailure::Kind::Other, std::move(*collect_failure)};
    }
    result.exit_status = exit_status_of(status);
    return result;
}

void prepare_process_for_tools() {
    signal(SIGCHLD, SIG_DFL);
}

} // namespace brenvik
