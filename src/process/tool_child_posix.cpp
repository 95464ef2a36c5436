#include "process/tool_child_posix.h"

#include "process/spawn_setup_posix.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace brenvik {

struct ToolChild::State {
    pid_t pid = 0;
    OwnedEnd notice;
    std::thread watcher;
    bool reaped = false;
};

namespace {

// Blocks until the child has ended, without reaping it, then closes `notice`.
void watch_exit(pid_t pid, OwnedEnd notice) {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    notice.reset();
}

} // namespace

std::variant<ToolChild, int> ToolChild::start(const std::vector<std::string>& argv, int input,
                                              int output, int error) {
    int notice[2];
    if (pipe2(notice, O_CLOEXEC) != 0) {
        return errno;
    }
    auto state = std::make_unique<State>();
    state->notice = OwnedEnd(notice[0]);
    OwnedEnd notice_write_end(notice[1]);
    fcntl(notice[0], F_SETFL, fcntl(notice[0], F_GETFL) | O_NONBLOCK);
    const int spawn_error = spawn_program(
        argv, {{input, STDIN_FILENO}, {output, STDOUT_FILENO}, {error, STDERR_FILENO}}, state->pid);
    if (spawn_error != 0) {
        return spawn_error;
    }
    ToolChild child(std::move(state));
    try {
        child.state_->watcher =
            std::thread(watch_exit, child.state_->pid, std::move(notice_write_end));
    } catch (const std::system_error& failure) {
        return failure.code().value() != 0 ? failure.code().value() : EAGAIN;
    }
    return child;
}

ToolChild::ToolChild(std::unique_ptr<State> state) : state_(std::move(state)) {}
ToolChild::ToolChild(ToolChild&&) noexcept = default;
ToolChild& ToolChild::operator=(ToolChild&&) noexcept = default;

ToolChild::~ToolChild() {
    if (state_ && !state_->reaped) {
        end_group();
        reap();
    }
}

pid_t ToolChild::id() const {
    return state_->pid;
}

int ToolChild::exit_notice() const {
    return state_->notice.get();
}

std::int64_t ToolChild::exit_status() const {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(state_->pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    if (info.si_code == CLD_EXITED) {
        return info.si_status;
    }
    return -static_cast<std::int64_t>(info.si_status);
}

void ToolChild::end_group() const {
    kill(-state_->pid, SIGKILL);
}

void ToolChild::reap() {
    if (state_->watcher.joinable()) {
        state_->watcher.join();
    }
    int status = 0;
    while (waitpid(state_->pid, &status, 0) < 0 && errno == EINTR) {
    }
    state_->reaped = true;
}

} // namespace brenvik
