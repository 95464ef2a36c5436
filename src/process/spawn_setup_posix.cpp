#include "process/spawn_setup_posix.h"

#include "base/owned_end.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace brenvik {

namespace {

// The file actions and attributes of one posix_spawn call, released however the start
// ends.
class SpawnSetup {
public:
    SpawnSetup() {
        actions_ready_ = posix_spawn_file_actions_init(&actions) == 0;
        attributes_ready_ = posix_spawnattr_init(&attributes) == 0;
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        if (actions_ready_) {
            posix_spawn_file_actions_destroy(&actions);
        }
        if (attributes_ready_) {
            posix_spawnattr_destroy(&attributes);
        }
    }
    bool ready() const { return actions_ready_ && attributes_ready_; }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

private:
    bool actions_ready_ = false;
    bool attributes_ready_ = false;
};

} // namespace

int tool_input() {
    if (fcntl(STDIN_FILENO, F_GETFD) < 0 || isatty(STDIN_FILENO)) {
        return PlacedEnd::NULL_DEVICE;
    }
    return STDIN_FILENO;
}

int spawn_program(const std::vector<std::string>& argv, const std::vector<PlacedEnd>& placed,
                  pid_t& pid) {
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const std::string& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);

    int highest = 0;
    for (const PlacedEnd& end : placed) {
        highest = std::max(highest, end.at);
    }
    // Each end is placed from a close-on-exec copy numbered above every place, so that placing
    // one never overwrites another that is still to be placed.
    std::vector<OwnedEnd> copies;
    SpawnSetup setup;
    if (!setup.ready()) {
        return ENOMEM;
    }
    int error = 0;
    for (const PlacedEnd& end : placed) {
        if (end.from == PlacedEnd::NULL_DEVICE) {
            error =
                posix_spawn_file_actions_addopen(&setup.actions, end.at, "/dev/null",
                                                 end.at == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        } else {
            copies.emplace_back(fcntl(end.from, F_DUPFD_CLOEXEC, highest + 1));
            error =
                copies.back().valid()
                    ? posix_spawn_file_actions_adddup2(&setup.actions, copies.back().get(), end.at)
                    : errno;
        }
        if (error != 0) {
            return error;
        }
    }
    sigset_t no_signals;
    sigemptyset(&no_signals);
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP;
#if BRENVIK_HAVE_ADDCLOSEFROM_NP
    error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, highest + 1);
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
        error = posix_spawn(&pid, arguments.front(), &setup.actions, &setup.attributes,
                            arguments.data(), environ);
    }
    return error;
}

} // namespace brenvik
