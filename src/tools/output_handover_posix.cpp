#include "tools/output_handover.h"
#include "tools/running_output.h"
#include "tools/spawn_setup_posix.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace brenvik {

namespace {

// The first descriptor the reader's pipes take; 0 to 2 are the null device.
constexpr int FIRST_HANDED_OVER = 3;

std::optional<std::string> reader_path() {
    std::error_code error;
    const std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    return (own.parent_path() / OUTPUT_READER_NAME).string();
}

class Descriptors {
public:
    Descriptors() = default;
    Descriptors(const Descriptors&) = delete;
    Descriptors& operator=(const Descriptors&) = delete;
    ~Descriptors() {
        for (const int fd : fds_) {
            close(fd);
        }
    }
    std::vector<int>& list() { return fds_; }

private:
    std::vector<int> fds_;
};

// Starts the reader with the ends of `runs` as its descriptors from 3 on, in order, and the
// null device as its standard streams: one holding this program's output would keep
// whoever reads that waiting for the tools as well. Its own process group keeps it out of
// what a terminal sends to this program's group; the tools get that, and if they live on,
// so must the reader.
int start_reader(const std::string& reader, const std::vector<RunningOutput<int>::Run>& runs) {
    int count = 0;
    for (const auto& run : runs) {
        count += static_cast<int>(run.size());
    }
    // Copies numbered above the places the ends are to take, so that placing one never
    // overwrites another that is still to be placed.
    Descriptors copies;
    for (const auto& run : runs) {
        for (const int end : run) {
            const int copy = fcntl(end, F_DUPFD_CLOEXEC, FIRST_HANDED_OVER + count);
            if (copy < 0) {
                return errno;
            }
            copies.list().push_back(copy);
        }
    }
    std::vector<std::string> arguments = {reader};
    int next = FIRST_HANDED_OVER;
    for (const auto& run : runs) {
        HandedOverRun told;
        for (std::size_t k = 0; k < run.size(); ++k) {
            (k < 2 ? told.pipes : told.held).push_back(static_cast<std::uint64_t>(next++));
        }
        arguments.push_back(reader_argument(told));
    }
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
    for (std::size_t k = 0; k < copies.list().size() && error == 0; ++k) {
        error = posix_spawn_file_actions_adddup2(&setup.actions, copies.list()[k],
                                                 FIRST_HANDED_OVER + static_cast<int>(k));
    }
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
    if (error == 0) {
        pid_t pid = 0;
        error = posix_spawn(&pid, reader.c_str(), &setup.actions, &setup.attributes, argv.data(),
                            environ);
    }
    return error;
}

// Closes every descriptor from `first` on. Where close_range is missing or refused (old
// kernels, some seccomp profiles), each open one that the system lists, or failing that
// every number up to the limit: a descriptor kept by mistake (a launcher's pipe) would
// keep the launcher waiting until the tools end.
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

} // namespace

std::optional<std::string> hand_over_running_output() {
    const std::optional<std::string> reader = reader_path();
    return RunningOutput<int>::instance().hand_over(
        [&reader](const std::vector<RunningOutput<int>::Run>& runs) -> std::optional<std::string> {
            if (runs.empty()) {
                return std::nullopt;
            }
            if (!reader) {
                return std::string("The program cannot find its own file.");
            }
            if (const int error = start_reader(*reader, runs); error != 0) {
                return *reader + ": " + std::generic_category().message(error);
            }
            return std::nullopt;
        });
}

int read_handed_over_output(const std::vector<std::string>& arguments) {
    std::vector<HandedOverRun> runs;
    int highest = STDERR_FILENO;
    for (const std::string& argument : arguments) {
        std::optional<HandedOverRun> run = handed_over_run(argument);
        if (!run) {
            return 2;
        }
        for (const auto* numbers : {&run->pipes, &run->held}) {
            for (const std::uint64_t number : *numbers) {
                if (number > INT_MAX) {
                    return 2;
                }
                highest = std::max(highest, static_cast<int>(number));
            }
        }
        runs.push_back(std::move(*run));
    }
    close_descriptors_from(highest + 1);

    std::vector<pollfd> watched;
    std::vector<std::size_t> run_of;
    std::vector<int> open_pipes(runs.size(), 2);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        for (const std::uint64_t pipe : runs[r].pipes) {
            const int fd = static_cast<int>(pipe);
            // The program's own reader may take what poll announced; a read must then find
            // nothing rather than wait while the tool waits for the other pipe.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            watched.push_back({fd, POLLIN, 0});
            run_of.push_back(r);
        }
    }
    std::array<char, 65536> buffer;
    std::size_t open_count = watched.size();
    bool all_at_end = true;
    while (open_count > 0) {
        if (poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return 1;
        }
        for (std::size_t k = 0; k < watched.size(); ++k) {
            pollfd& entry = watched[k];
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
            // A run's pipes are at their end once its tool and whatever it started have
            // closed them; what it held goes then, not when the last run ends.
            const std::size_t r = run_of[k];
            if (--open_pipes[r] == 0) {
                for (const std::uint64_t held : runs[r].held) {
                    close(static_cast<int>(held));
                }
            }
        }
    }
    return all_at_end ? 0 : 1;
}

} // namespace brenvik
