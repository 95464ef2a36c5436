#include "tools/output_handover.h"
#include "tools/running_output.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <fcntl.h>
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

// The output reader that a quitting program leaves its tools' pipes to, seen from the tool's
// side: this test plays the tool, and a forked child plays the program that hands over and
// ends.
namespace brenvik {
namespace {

using namespace std::chrono_literals;

struct Channel {
    int reader_end = -1;
    int tool_end = -1;
};

Channel channel() {
    int ends[2];
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    return {ends[0], ends[1]};
}

// Forks the program: it runs `before`, hands the run over, runs `after` and ends.
void hand_over_in_child(const Channel& output, const Channel& error,
                        const std::function<void()>& before, const std::function<void()>& after) {
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        before();
        const RunningOutput<int>::Registration run(output.reader_end, error.reader_end,
                                                   OutputLock());
        const bool handed_over = !hand_over_running_output();
        after();
        _exit(handed_over ? 0 : 1);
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

// For a moment after the hand-over, the program's own reader still polls and reads the
// same pipes as the output reader: both are woken, and one of them finds nothing to read.
// Here the program reads standard error for 100 ms after the hand-over while the tool
// writes it a line at a time; then, while standard error stays open and quiet, the tool
// floods standard output. An output reader that waited on standard error would never take
// standard output, and the tool would wait for ever. Who wins each line is up to the
// scheduler, so a few rounds.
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

} // namespace
} // namespace brenvik
