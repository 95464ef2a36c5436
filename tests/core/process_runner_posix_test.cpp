#include "tools/output_text.h"
#include "tools/process_runner.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brenvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

const OutputEncoding UTF8{"UTF-8", 0};
constexpr std::chrono::milliseconds GENEROUS_LIMIT = 60s;

class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path& directory) : saved_(fs::current_path()) {
        fs::current_path(directory);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    ~WorkingDirectory() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

// Stand-in tools are small shell scripts in a fresh directory per test.
class ProcessRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "brenvik-runner-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write_file(const std::string& name, const std::string& contents,
                           mode_t mode) const {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << contents;
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        return path.string();
    }

    std::string tool(const std::string& name, const std::string& body) const {
        return write_file(name, "#!/bin/sh\n" + body + "\n", 0755);
    }

    Lines log_of(const std::string& body) const {
        const std::vector<std::string> argv = {tool("tool", body)};
        return command_log_lines(argv, run_process(argv, GENEROUS_LIMIT), UTF8);
    }

    static ProcessOutput finished(const ProcessResult& result) {
        if (const auto* failure = std::get_if<ProcessFailure>(&result)) {
            ADD_FAILURE() << "run failed: kind " << static_cast<int>(failure->kind) << ", "
                          << failure->description;
            return {};
        }
        return std::get<ProcessOutput>(result);
    }

    fs::path dir_;
};

TEST_F(ProcessRunnerTest, LogLinesOfFinishedRuns) {
    const struct {
        const char* name;
        const char* body;
        Lines log;
    } cases[] = {
        {"silent success", "exit 0", {"Command completed successfully."}},
        {"standard error written first",
         "printf 'e1\\n' >&2; printf 'o1\\n'; printf 'e2\\n' >&2; printf 'o2\\n'",
         {"  o1", "  o2", "  [stderr] e1", "  [stderr] e2", "Command completed successfully."}},
        {"progress steps ended by CR",
         "printf '10%%\\r50%%\\r100%%\\r\\n'",
         {"  10%", "  50%", "  100%", "Command completed successfully."}},
        {"inner empty and white-space lines",
         "printf '\\n\\n  first\\n\\n \\t\\n last  \\n\\n'; printf 'a\\n\\nb\\n' >&2",
         {"  first", "  ", "   \t", "   last", "  [stderr] a", "  [stderr] ", "  [stderr] b",
          "Command completed successfully."}},
        {"white space only",
         "printf ' \\t\\r\\n\\n'; printf '\\n' >&2",
         {"Command completed successfully."}},
        {"exit status 1", "echo partial; exit 1", {"  partial", "Command exited with code 1"}},
        {"invalid UTF-8 on standard error",
         "echo fine; printf 'bad \\377\\n' >&2; exit 3",
         {"Error: Cannot decode the standard error: invalid UTF-8 sequence at byte 4 (0xFF)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(log_of(c.body), c.log);
    }
}

TEST_F(ProcessRunnerTest, ExitStatuses) {
    const struct {
        const char* body;
        std::int64_t status;
    } cases[] = {
        {"exit 0", 0},         {"exit 1", 1},          {"exit 255", 255},
        {"kill -KILL $$", -9}, {"kill -TERM $$", -15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(finished(run_process({tool("tool", c.body)}, GENEROUS_LIMIT)).exit_status,
                  c.status);
    }
}

TEST_F(ProcessRunnerTest, StartFailures) {
    const WorkingDirectory in_dir(dir_);
    ASSERT_EQ(access("/bin/sh", X_OK), 0);
    ASSERT_FALSE(fs::exists(dir_ / "sh"));
    using Kind = ProcessFailure::Kind;
    const struct {
        const char* name;
        std::function<std::vector<std::string>()> prepare;
        Kind kind;
        const char* description;
    } cases[] = {
        {"missing absolute path",
         [&] { return std::vector<std::string>{(dir_ / "none").string()}; }, Kind::NotFound, ""},
        {"missing bare name", [] { return std::vector<std::string>{"none"}; }, Kind::NotFound, ""},
        {"bare name that exists only on PATH", [] { return std::vector<std::string>{"sh"}; },
         Kind::NotFound, ""},
        {"missing directory", [&] { return std::vector<std::string>{(dir_ / "no/tool").string()}; },
         Kind::NotFound, ""},
        {"not executable",
         [&] { return std::vector<std::string>{write_file("plain", "#!/bin/sh\n", 0644)}; },
         Kind::Other, "Permission denied"},
        {"a directory",
         [&] {
             fs::create_directory(dir_ / "folder");
             return std::vector<std::string>{(dir_ / "folder").string()};
         },
         Kind::Other, "Permission denied"},
        {"no shebang and no executable format",
         [&] { return std::vector<std::string>{write_file("junk", "\x01\x02junk\n", 0755)}; },
         Kind::Other, "Exec format error"},
        {"a file used as a directory",
         [&] { return std::vector<std::string>{tool("file", "") + "/tool"}; }, Kind::Other,
         "Not a directory"},
        {"no command", [] { return std::vector<std::string>{}; }, Kind::Other,
         "No command was given."},
        {"argument with NUL",
         [&] {
             return std::vector<std::string>{tool("ok", ""), std::string("a\0b", 3)};
         },
         Kind::Other, "An argument contains a NUL character."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult result = run_process(c.prepare(), GENEROUS_LIMIT);
        const auto* failure = std::get_if<ProcessFailure>(&result);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->kind, c.kind);
        EXPECT_EQ(failure->description, c.description);
    }
}

TEST_F(ProcessRunnerTest, BareNameStartsTheFileInTheWorkingDirectory) {
    tool("hello", "echo \"hello from $PWD\"");
    const WorkingDirectory in_dir(dir_);
    EXPECT_EQ(finished(run_process({"hello"}, GENEROUS_LIMIT)).standard_output,
              "hello from " + fs::current_path().string() + "\n");
}

TEST_F(ProcessRunnerTest, ArgumentsArriveExactly) {
    const std::string echo = tool("args", "for a in \"$@\"; do printf '%s\\0' \"$a\"; done");
    const std::vector<std::string> arguments = {
        "two words", "\"double\"",  "'single'", "$(x)", "`x`", "-n",    "--",
        "",          "line\nbreak", "*",        "a\\b", "\t",  "$HOME", "caf\xC3\xA9",
    };
    std::vector<std::string> argv = {echo};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string expected;
    for (const std::string& argument : arguments) {
        expected += argument;
        expected.push_back('\0');
    }
    EXPECT_EQ(finished(run_process(argv, GENEROUS_LIMIT)).standard_output, expected);
}

// Both streams far past a pipe's buffer, written at once: reading one stream to its end
// before the other would leave the child blocked.
TEST_F(ProcessRunnerTest, LargeOutputOnBothStreamsArrivesWhole) {
    constexpr std::size_t size = 4'000'000;
    const std::string script = "yes 0123456789abcde | head -c " + std::to_string(size) +
                               " >&2 &\nyes ABCDEFGHIJKLMNO | head -c " + std::to_string(size) +
                               "\nwait";
    const ProcessOutput output = finished(run_process({tool("flood", script)}, GENEROUS_LIMIT));
    ASSERT_EQ(output.standard_output.size(), size);
    ASSERT_EQ(output.standard_error.size(), size);
    for (std::size_t at = 0; at < size; at += 16) {
        ASSERT_EQ(output.standard_output.compare(at, 16, "ABCDEFGHIJKLMNO\n", 16), 0) << at;
        ASSERT_EQ(output.standard_error.compare(at, 16, "0123456789abcde\n", 16), 0) << at;
    }
    EXPECT_EQ(output.exit_status, 0);
}

TEST_F(ProcessRunnerTest, TimeLimitKillsTheChild) {
    const struct {
        const char* name;
        const char* body;
    } cases[] = {
        {"child that sleeps", "exec sleep 30"},
        {"child that closed both streams and sleeps", "exec >&- 2>&-; exec sleep 30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = Clock::now();
        const ProcessResult result = run_process({tool("slow", c.body)}, 300ms);
        const auto elapsed = Clock::now() - start;
        const auto* failure = std::get_if<ProcessFailure>(&result);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->kind, ProcessFailure::Kind::TimedOut);
        EXPECT_GE(elapsed, 300ms);
        EXPECT_LT(elapsed, 10s);
    }
}

// The child exits at once, but a process it started holds the pipes: the run waits for
// the pipes, runs into the limit and kills the child only.
TEST_F(ProcessRunnerTest, GrandchildHoldingThePipesRunsIntoTheLimitAndSurvives) {
    const fs::path marker = dir_ / "survived";
    const std::string script = "(sleep 3; echo alive > \"$1\") &\necho started";
    const auto start = Clock::now();
    const ProcessResult result = run_process({tool("spawner", script), marker.string()}, 300ms);
    const auto elapsed = Clock::now() - start;
    const auto* failure = std::get_if<ProcessFailure>(&result);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->kind, ProcessFailure::Kind::TimedOut);
    EXPECT_LT(elapsed, 2500ms);

    const auto give_up = Clock::now() + 20s;
    while (!fs::exists(marker) && Clock::now() < give_up) {
        std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(50ms);
    std::string content;
    std::ifstream(marker) >> content;
    EXPECT_EQ(content, "alive");
}

TEST_F(ProcessRunnerTest, GrandchildThatLetGoOfThePipesIsNotWaitedFor) {
    const auto start = Clock::now();
    const ProcessOutput output = finished(
        run_process({tool("spawner", "sleep 5 >/dev/null 2>&1 &\necho done")}, GENEROUS_LIMIT));
    EXPECT_LT(Clock::now() - start, 4s);
    EXPECT_EQ(output.standard_output, "done\n");
    EXPECT_EQ(output.exit_status, 0);
}

// A short run between two long ones ends on its own time: no run waits for another, and
// a child started meanwhile holds none of the short run's pipes.
TEST_F(ProcessRunnerTest, RunsOnSeveralThreadsEndIndependently) {
    const auto timed_run = [](const std::string& path) {
        const auto start = Clock::now();
        ProcessResult result = run_process({path}, GENEROUS_LIMIT);
        return std::pair{std::move(result), Clock::now() - start};
    };
    const std::string long_tool = tool("long", "sleep 2; echo long");
    auto first_long = std::async(std::launch::async, timed_run, long_tool);
    std::this_thread::sleep_for(100ms);
    auto short_run =
        std::async(std::launch::async, timed_run, tool("short", "sleep 0.5; echo short"));
    std::this_thread::sleep_for(100ms);
    auto second_long = std::async(std::launch::async, timed_run, long_tool);

    const auto [short_result, short_elapsed] = short_run.get();
    EXPECT_EQ(finished(short_result).standard_output, "short\n");
    EXPECT_LT(short_elapsed, 1500ms);
    for (auto* long_run : {&first_long, &second_long}) {
        const auto [result, elapsed] = long_run->get();
        EXPECT_EQ(finished(result).standard_output, "long\n");
        EXPECT_GE(elapsed, 2s);
    }
}

// A tool behaves as when started from a shell even if the starting thread blocks signals
// or the program ignores SIGPIPE: `yes` dies quietly of SIGPIPE and SIGTERM ends the tool.
TEST_F(ProcessRunnerTest, ChildStartsWithDefaultSignalHandling) {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigset_t saved_mask;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &saved_mask), 0);
    const auto saved_pipe_handler = std::signal(SIGPIPE, SIG_IGN);

    const ProcessResult result =
        run_process({tool("signals", "yes | head -c 1 >/dev/null\nkill -TERM $$\necho not ended")},
                    GENEROUS_LIMIT);

    std::signal(SIGPIPE, saved_pipe_handler);
    pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
    const ProcessOutput output = finished(result);
    EXPECT_EQ(output.standard_error, "");
    EXPECT_EQ(output.standard_output, "");
    EXPECT_EQ(output.exit_status, -SIGTERM);
}

// A failure while collecting (memory running out under a flood of output) ends the run as
// a failure, but only once the tool has finished its work: it is neither killed nor left
// blocked on a full pipe, and the time limit still holds.
TEST_F(ProcessRunnerTest, FailureWhileCollectingLetsTheToolFinish) {
    const ChunkAppender out_of_memory = [](std::string&, std::string_view) {
        throw std::bad_alloc();
    };
    const fs::path finished_file = dir_ / "finished";
    const std::string chatty = tool("chatty", "i=0\n"
                                              "while [ $i -lt 20 ]; do\n"
                                              "  head -c 100000 /dev/zero | tr '\\0' o\n"
                                              "  head -c 100000 /dev/zero | tr '\\0' e >&2\n"
                                              "  sleep 0.01; i=$((i+1))\n"
                                              "done\n"
                                              "echo done > \"$1\"; exit 4");
    const ProcessResult result =
        run_process({chatty, finished_file.string()}, GENEROUS_LIMIT, out_of_memory);
    const auto* failure = std::get_if<ProcessFailure>(&result);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->kind, ProcessFailure::Kind::Other);
    EXPECT_EQ(failure->description, "Out of memory");
    EXPECT_TRUE(fs::exists(finished_file));
    EXPECT_EQ(command_log_lines({chatty}, result, UTF8), Lines{"Error: Out of memory"});

    const ProcessResult slow = run_process(
        {tool("slow", "echo x; exec sleep 30")}, 300ms,
        [](std::string&, std::string_view) { throw std::runtime_error("collector broke"); });
    ASSERT_TRUE(std::holds_alternative<ProcessFailure>(slow));
    EXPECT_EQ(std::get<ProcessFailure>(slow).kind, ProcessFailure::Kind::TimedOut);
}

// A descriptor the program inherited without close-on-exec (a launcher's, a terminal
// multiplexer's) does not reach the tool.
TEST_F(ProcessRunnerTest, ToolGetsOnlyTheStandardStreams) {
    constexpr int inherited = 42;
    const int source = open("/dev/null", O_RDONLY);
    ASSERT_GE(source, 0);
    ASSERT_EQ(dup2(source, inherited), inherited);
    close(source);
    const fs::path listing = dir_ / "descriptors";
    const ProcessOutput output = finished(run_process(
        {tool("lister", "ls /proc/self/fd > \"$1\""), listing.string()}, GENEROUS_LIMIT));
    close(inherited);
    EXPECT_EQ(output.exit_status, 0);

    std::ifstream names(listing);
    std::vector<std::string> seen;
    for (std::string name; names >> name;) {
        seen.push_back(name);
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "1"), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), std::to_string(inherited)), 0);
}

// A launcher that set SIGCHLD to be ignored (kept across exec on Linux) would make every
// child vanish unreaped, its exit status lost.
TEST_F(ProcessRunnerTest, IgnoredChildSignalIsPutBack) {
    const auto saved = std::signal(SIGCHLD, SIG_IGN);
    prepare_process_for_tools();
    const ProcessResult result = run_process({tool("three", "exit 3")}, GENEROUS_LIMIT);
    std::signal(SIGCHLD, saved);
    EXPECT_EQ(finished(result).exit_status, 3);
}

} // namespace
} // namespace brenvik
