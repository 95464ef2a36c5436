#include "base/native_path.h"
#include "process/process_runner.h"
#include "process/process_spawn.h"
#include "support/standin.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <pthread.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// What only the POSIX runner does, or can be shown to do: the system's own reasons a file
// cannot run, signals, descriptors, and pipes let go of early.
namespace brenvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::chrono::milliseconds GENEROUS_LIMIT = 60s;

std::string write_file(const fs::path& path, const std::string& contents, mode_t mode) {
    std::ofstream(path, std::ios::binary) << contents;
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path_text(path);
}

TEST(RunProcessPosix, StartFailures) {
    const TempDir dir;
    using Kind = ProcessFailure::Kind;
    const std::vector<StartFailureCase> cases = {
        {"not executable",
         [&] {
             return std::vector<std::string>{write_file(dir.path() / "plain", "#!/bin/sh\n", 0644)};
         },
         Kind::Other, "Permission denied"},
        {"a directory",
         [&] {
             fs::create_directory(dir.path() / "folder");
             return std::vector<std::string>{path_text(dir.path() / "folder")};
         },
         Kind::Other, "Permission denied"},
        {"no shebang and no executable format",
         [&] {
             return std::vector<std::string>{
                 write_file(dir.path() / "junk", "\x01\x02junk\n", 0755)};
         },
         Kind::Other, "Exec format error"},
        {"a file used as a directory",
         [&] {
             return std::vector<std::string>{write_file(dir.path() / "file", "#!/bin/sh\n", 0755) +
                                             "/tool"};
         },
         Kind::Other, "Not a directory"},
    };
    expect_start_failures(cases);
}

// While it lives, the thread that starts tools blocks SIGTERM and the program ignores
// SIGPIPE, as a program may for its own reasons.
class SignalsChangedByTheStarter {
public:
    SignalsChangedByTheStarter() {
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        EXPECT_EQ(pthread_sigmask(SIG_BLOCK, &term, &saved_mask_), 0);
        saved_pipe_handler_ = std::signal(SIGPIPE, SIG_IGN);
    }
    SignalsChangedByTheStarter(const SignalsChangedByTheStarter&) = delete;
    SignalsChangedByTheStarter& operator=(const SignalsChangedByTheStarter&) = delete;
    ~SignalsChangedByTheStarter() {
        std::signal(SIGPIPE, saved_pipe_handler_);
        pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
    }

private:
    sigset_t saved_mask_;
    void (*saved_pipe_handler_)(int);
};

// A child ended by a signal gives minus the signal's number. It starts with no signal
// blocked and SIGPIPE at its default whatever the starter changed, so that it behaves as
// when started from a shell: SIGTERM ends it, and a write into a broken pipe ends it
// quietly instead of failing.
TEST(RunProcessPosix, SignalsEndTheChild) {
    const struct {
        std::vector<std::string> actions;
        std::int64_t status;
    } cases[] = {
        {{"raise=9", "out=not ended"}, -SIGKILL},
        {{"raise=15", "out=not ended"}, -SIGTERM},
        {{"broken-pipe", "out=not ended"}, -SIGPIPE},
    };
    for (const bool changed_by_starter : {false, true}) {
        SCOPED_TRACE(changed_by_starter ? "signals changed by the starter" : "default signals");
        std::optional<SignalsChangedByTheStarter> changed;
        if (changed_by_starter) {
            changed.emplace();
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(c.actions.front());
            const ProcessOutput output = output_of(run_tool(standin(c.actions), GENEROUS_LIMIT));
            EXPECT_EQ(output.standard_output, "");
            EXPECT_EQ(output.standard_error, "");
            EXPECT_EQ(output.exit_status, c.status);
        }
    }
}

// Here only, as wine keeps a Windows process's first standard streams open underneath its
// handles until it ends, whatever it closes.
TEST(RunProcessPosix, WhatTheChildStartedThatLetGoOfThePipesIsNotWaitedFor) {
    const auto start = std::chrono::steady_clock::now();
    const ProcessOutput output = output_of(
        run_tool(standin({"spawn=2", "release", "sleep=10000", "out=done"}), GENEROUS_LIMIT));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(output.standard_output, "done");
    EXPECT_EQ(output.exit_status, 0);
}

// A descriptor the program inherited without close-on-exec (a launcher's, a terminal
// multiplexer's) does not reach the tool, which has the standard ones.
TEST(RunProcessPosix, ToolGetsOnlyTheStandardStreams) {
    constexpr int inherited = 42;
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(dup2(ends[1], inherited), inherited);
    close(ends[1]);

    const ProcessOutput output = output_of(run_tool(
        standin({"descriptors", "write-to=" + std::to_string(inherited)}), GENEROUS_LIMIT));

    close(inherited);
    std::istringstream lines(output.standard_output);
    std::vector<std::string> seen;
    for (std::string line; lines >> line;) {
        seen.push_back(line);
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "refused");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "1"), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "2"), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), std::to_string(inherited)), 0);
    EXPECT_EQ(output.exit_status, 0);
    // At its end, so no process holds the writing end any more.
    char byte = 0;
    EXPECT_EQ(read(ends[0], &byte, 1), 0) << errno;
    close(ends[0]);
}

// A launcher that set SIGCHLD to be ignored (kept across exec on Linux) would make every
// child vanish unreaped, its exit status lost.
TEST(RunProcessPosix, IgnoredChildSignalIsPutBack) {
    const auto saved = std::signal(SIGCHLD, SIG_IGN);
    prepare_process_for_tools();
    const ProcessResult result = run_tool(standin({"exit=3"}), GENEROUS_LIMIT);
    std::signal(SIGCHLD, saved);
    EXPECT_EQ(output_of(result).exit_status, 3);
}

} // namespace
} // namespace brenvik
