#include "base/owned_end.h"
#include "process/output_handover.h"
#include "process/spawn_setup_posix.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace brenvik {

namespace {

// Where the reader finds what it is handed: the two pipes, the lifeline and the lock. Its
// standard streams are the null device: one holding this program's output would keep
// whoever reads that waiting for the tool as well.
constexpr int READER_OUTPUT = 3;
constexpr int READER_ERROR = 4;
constexpr int READER_LIFELINE = 5;
constexpr int READER_LOCK = 6;

std::string failure_text(const std::string& reader, int error) {
    return reader + ": " + std::generic_category().message(error);
}

// Starts the reader and waits for the first of its two processes, which ends as soon as
// the second, which does the reading, is on its own: nothing of it is left for this program
// to reap. Returns 0 or the error.
int spawn_reader(const std::string& reader, const std::vector<int>& ends,
                 const std::vector<std::string>& told, std::string& failure) {
    // Copies numbered above the places the ends are to take, so that placing one never
    // overwrites another that is still to be placed.
    std::vector<OwnedEnd> copies;
    for (const int end : ends) {
        copies.emplace_back(fcntl(end, F_DUPFD_CLOEXEC, READER_LOCK + 1));
        if (copies.back().get() < 0) {
            return errno;
        }
    }
    std::vector<std::string> arguments = {reader};
    arguments.insert(arguments.end(), told.begin(), told.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    SpawnSetup setup;
    if (!setup.ready()) {
        return ENOMEM;
    }
    int error = 0;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (error == 0) {
            error = posix_spawn_file_actions_addopen(&setup.actions, fd, "/dev/null",
                                                     fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        }
    }
    for (std::size_t k = 0; k < copies.size() && error == 0; ++k) {
        error = posix_spawn_file_actions_adddup2(&setup.actions, copies[k].get(),
                                                 READER_OUTPUT + static_cast<int>(k));
    }
    // Its own process group keeps it out of what a terminal sends to this program's group,
    // and it ignores SIGPIPE like any reader should not need to; it starts with no signal
    // blocked whatever the starting thread had.
    sigset_t no_signals;
    sigemptyset(&no_signals);
    if (error == 0) {
        error = posix_spawnattr_setflags(&setup.attributes,
                                         POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    }
    if (error == 0) {
        error = posix_spawnattr_setpgroup(&setup.attributes, 0);
    }
    if (error == 0) {
        error = posix_spawnattr_setsigmask(&setup.attributes, &no_signals);
    }
    pid_t pid = 0;
    if (error == 0) {
        error = posix_spawn(&pid, reader.c_str(), &setup.actions, &setup.attributes, argv.data(),
                            environ);
    }
    if (error != 0) {
        return error;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failure = reader + ": the output reader did not start (status " +
                  std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status)) +
                  ").";
    }
    return 0;
}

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

// Waits until the lifeline breaks, and gives what was written on it: the tool's process id
// or nothing.
std::string wait_for_lifeline(int lifeline) {
    std::string told;
    std::array<char, 32> buffer;
    for (;;) {
        const ssize_t count = read(lifeline, buffer.data(), buffer.size());
        if (count > 0) {
            told.append(buffer.data(), static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            return told;
        }
    }
}

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

} // namespace

std::variant<OutputHandover, std::string>
OutputHandover::start(const std::string& reader, NativeEnd output, NativeEnd error,
                      const OutputLock& held, std::chrono::steady_clock::time_point deadline,
                      std::optional<NativeEnd>) {
    // A socket rather than a pipe, so that telling the reader the tool's id can never raise
    // SIGPIPE in this program.
    int lifeline[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, lifeline) != 0) {
        return failure_text(reader, errno);
    }
    OwnedEnd reader_end(lifeline[0]);
    OwnedEnd program_end(lifeline[1]);
    std::vector<int> ends = {output, error, reader_end.get()};
    HandedOverRun told{READER_OUTPUT, READER_ERROR, READER_LIFELINE, {}, {}, 0};
    if (const std::optional<NativeEnd> lock = held.end()) {
        ends.push_back(*lock);
        told.lock = READER_LOCK;
    }
    told.milliseconds_left = milliseconds_until(deadline);
    std::string failure;
    if (const int spawn_error = spawn_reader(reader, ends, reader_arguments(told), failure);
        spawn_error != 0) {
        return failure_text(reader, spawn_error);
    }
    if (!failure.empty()) {
        return failure;
    }
    return OutputHandover(program_end.release());
}

void OutputHandover::tool_started(std::int64_t id) {
    if (!lifeline_.valid()) {
        return;
    }
    // A reader that was killed makes this fail, and raises no SIGPIPE.
    const std::string text = std::to_string(id);
    [[maybe_unused]] const ssize_t sent =
        send(lifeline_.get(), text.data(), text.size(), MSG_NOSIGNAL);
}

int read_handed_over_output(const std::vector<std::string>& arguments) {
    const std::optional<HandedOverRun> run = handed_over_run(arguments);
    if (!run) {
        return 2;
    }
    int highest = STDERR_FILENO;
    for (const std::uint64_t number :
         {run->output, run->error, run->lifeline, run->lock.value_or(0)}) {
        if (number > INT_MAX) {
            return 2;
        }
        highest = std::max(highest, static_cast<int>(number));
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(run->milliseconds_left);
    close_descriptors_from(highest + 1);
    signal(SIGPIPE, SIG_IGN);
    // The program waits for this process alone; the reading goes on in a child of it, which
    // nobody needs to reap.
    const pid_t reading = fork();
    if (reading < 0) {
        return 3;
    }
    if (reading > 0) {
        _exit(0);
    }

    const std::string told = wait_for_lifeline(static_cast<int>(run->lifeline));
    pid_t tool = 0;
    std::from_chars(told.data(), told.data() + told.size(), tool);

    std::array<pollfd, 2> watched = {
        {{static_cast<int>(run->output), POLLIN, 0}, {static_cast<int>(run->error), POLLIN, 0}}};
    for (const pollfd& entry : watched) {
        // The program may still read what poll announced while it ends; a read must then
        // find nothing rather than wait while the tool waits for the other pipe.
        fcntl(entry.fd, F_SETFL, fcntl(entry.fd, F_GETFL) | O_NONBLOCK);
    }
    std::array<char, 65536> buffer;
    std::size_t open_count = watched.size();
    bool all_at_end = true;
    bool limit_passed = false;
    while (open_count > 0) {
        const int wait_ms = limit_passed ? -1 : milliseconds_until(deadline);
        const int ready = poll(watched.data(), watched.size(), wait_ms);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return 1;
        }
        if (ready == 0) {
            // The run's time limit: its tool and what the tool started end, as the
            // program would have ended them. The group keeps the tool's id while any of
            // them still holds a pipe.
            limit_passed = true;
            if (tool > 0) {
                kill(-tool, SIGKILL);
            }
            continue;
        }
        for (pollfd& entry : watched) {
            if (entry.fd < 0 || entry.revents == 0) {
                continue;
            }
            const ssize_t count = read(entry.fd, buffer.data(), buffer.size());
            if (count > 0 || (count < 0 && (errno == EINTR || errno == EAGAIN))) {
                continue;
            }
            all_at_end = all_at_end && count == 0;
            close(entry.fd);
            entry.fd = -1;
            --open_count;
        }
    }
    return all_at_end ? 0 : 1;
}

} // namespace brenvik
