/*
 * Runs outside programs without a shell and turns their end into one number. A pid from
 * start_quietly has to go to wait_for_exit once, or the ended child stays a zombie; run_quietly
 * does both.
 */
#include "bench_process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace brenvik::bench {

pid_t start_quietly(const std::vector<std::string>& argv) {
    // The pointers borrow the strings in argv, which outlive the spawn call.
    std::vector<char*> arguments;
    for (const std::string& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    // The spawn call finds the end of the arguments by this null pointer.
    arguments.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // File actions run in the order added, so standard output already points to /dev/null when it
    // is duplicated.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int error =
        posix_spawnp(&pid, arguments.front(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv.front().c_str(), std::strerror(error));
        return -1;
    }
    return pid;
}

int wait_for_exit(pid_t pid) {
    int status = 0;
    // A signal handler can interrupt the wait, which is then simply repeated.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_quietly(const std::vector<std::string>& argv) {
    const pid_t pid = start_quietly(argv);
    return pid < 0 ? -1 : wait_for_exit(pid);
}

} // namespace brenvik::bench
