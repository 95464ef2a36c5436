#include "bench_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace brenvik::bench {

double milliseconds_between(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

std::string samples_text(const std::vector<double>& values) {
    std::string text;
    for (const double value : values) {
        char number[32];
        std::snprintf(number, sizeof number, "%s%.1f", text.empty() ? "" : " ", value);
        text += number;
    }
    return text;
}

pid_t start_quietly(const std::vector<std::string>& argv) {
    std::vector<char*> arguments;
    for (const std::string& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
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

bool report_ratio(const std::string& what, double measured, double baseline, double target,
                  const std::string& unit) {
    const double ratio = baseline > 0.0 ? measured / baseline : 0.0;
    const bool met = baseline > 0.0 && ratio <= target;
    std::printf("%s: %.1f %s against %.1f %s, ratio %.3f (target at most %.2f): %s\n", what.c_str(),
                measured, unit.c_str(), baseline, unit.c_str(), ratio, target,
                met ? "met" : "MISSED");
    return met;
}

bool report_limit(const std::string& what, double measured, double limit, const std::string& unit) {
    const bool met = measured < limit;
    std::printf("%s: %.1f %s (target under %.0f %s): %s\n", what.c_str(), measured, unit.c_str(),
                limit, unit.c_str(), met ? "met" : "MISSED");
    return met;
}

} // namespace brenvik::bench
