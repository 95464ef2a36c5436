#include "base/native_path.h"
#include "base/platform.h"
#include "process/output_text.h"
#include "process/process_runner.h"
#include "support/standin.h"
#include "support/temp_tree.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// The runner's contract as every platform keeps it, run against the stand-in tool.
namespace brenvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;
using Kind = ProcessFailure::Kind;

const OutputEncoding UTF8 = IS_WINDOWS ? OutputEncoding{"", 65001} : OutputEncoding{"UTF-8", 0};
constexpr std::chrono::milliseconds GENEROUS_LIMIT = 60s;
// Long enough for a child to start and write what it was told to before the limit ends it;
// on a busy machine wine can take seconds to start one.
constexpr std::chrono::milliseconds SHORT_LIMIT = IS_WINDOWS ? 5000ms : 1000ms;
// The time limit of a run whose child starts another process: far longer than starting one
// takes, because wine leaves a process whose starter was killed midway stuck for good,
// holding the output pipes of whoever ran the test.
constexpr std::chrono::milliseconds LIMIT_AFTER_STARTING_ANOTHER = IS_WINDOWS ? 5000ms : 1000ms;
// A large exit status as the platform knows it: the code of a crash on Windows
// (STATUS_ACCESS_VIOLATION), the largest there is on POSIX.
constexpr std::int64_t LARGE_STATUS = IS_WINDOWS ? 3221225477 : 255;

std::string pidfile(const fs::path& file) {
    return "pidfile=" + path_text(file);
}

// What the stand-in's outfill, errfill and fill write to that stream.
std::string pattern(bool standard_output, std::size_t size) {
    const std::string_view line = standard_output ? "ABCDEFGHIJKLMNO\n" : "0123456789abcde\n";
    std::string bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        bytes.append(line.substr(0, size - bytes.size()));
    }
    return bytes;
}

// Large outputs are compared without printing them whole.
testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return testing::AssertionSuccess();
    }
    const auto [differs, ignored] =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return testing::AssertionFailure()
           << actual.size() << " bytes where " << expected.size()
           << " were expected, the first difference at byte " << (differs - actual.begin());
}

bool on_path(const std::string& name) {
    const char* const path = std::getenv("PATH");
    std::string_view rest = path == nullptr ? "" : path;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find(IS_WINDOWS ? ';' : ':'), rest.size());
        if (end > 0 && fs::exists(fs::path(std::string(rest.substr(0, end))) / name)) {
            return true;
        }
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return false;
}

std::pair<ProcessResult, Clock::duration> timed_run(const std::vector<std::string>& argv,
                                                    std::chrono::milliseconds time_limit,
                                                    ChunkAppender append = append_chunk) {
    const auto start = Clock::now();
    ProcessResult result = run_tool(argv, time_limit, append);
    return {std::move(result), Clock::now() - start};
}

// How often a failing collector below was called, so that a test knows the failure happened.
std::atomic<int> collector_calls{0};

struct FailingCollector {
    const char* name;
    ChunkAppender append;
    const char* description;
};

const FailingCollector FAILING_COLLECTORS[] = {
    {"out of memory",
     [](std::string&, std::string_view) {
         ++collector_calls;
         throw std::bad_alloc();
     },
     "Out of memory"},
    {"broken collector",
     [](std::string&, std::string_view) {
         ++collector_calls;
         throw std::runtime_error("collector broke");
     },
     "collector broke"},
};

TEST(RunProcess, ExitStatuses) {
    const struct {
        std::vector<std::string> actions;
        std::int64_t status;
    } cases[] = {
        {{}, 0}, {{"exit=0"}, 0}, {{"exit=1"}, 1}, {{"exit=255"}, 255}, {{"out=x", "exit=7"}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.actions));
        EXPECT_EQ(output_of(run_tool(standin(c.actions), GENEROUS_LIMIT)).exit_status, c.status);
    }
}

TEST(RunProcess, StartFailures) {
    const TempDir dir;
    const WorkingDirectory in_dir(dir.path());
    const std::string on_path_only = IS_WINDOWS ? "cmd.exe" : "sh";
    ASSERT_TRUE(on_path(on_path_only));
    ASSERT_FALSE(fs::exists(dir.path() / on_path_only));
    const std::string missing = "none" + std::string(PROGRAM_SUFFIX);
    const std::vector<StartFailureCase> cases = {
        {"missing absolute path",
         [&] {
             return std::vector<std::string>{path_text(dir.path() / missing), "arg"};
         },
         Kind::NotFound, ""},
        {"missing bare name", [&] { return std::vector<std::string>{missing}; }, Kind::NotFound,
         ""},
        {"bare name that exists only on PATH",
         [&] { return std::vector<std::string>{on_path_only}; }, Kind::NotFound, ""},
        {"missing directory",
         [&] {
             return std::vector<std::string>{path_text(dir.path() / "no such dir" / missing),
                                             "arg"};
         },
         Kind::NotFound, ""},
        {"no command", [] { return std::vector<std::string>{}; }, Kind::Other,
         "No command was given."},
        {"argument with NUL",
         [] {
             return std::vector<std::string>{standin_tool(), std::string("a\0b", 3)};
         },
         Kind::Other, "An argument contains a NUL character."},
        {"program name with NUL",
         [] { return std::vector<std::string>{standin_tool() + std::string("\0x", 2)}; },
         Kind::Other, "An argument contains a NUL character."},
    };
    expect_start_failures(cases);
}

// Only the file in the working directory can say where it runs: no other program answers
// to that name.
TEST(RunProcess, BareNameStartsTheFileInTheWorkingDirectory) {
    const TempDir dir;
    const std::string name = "tool copy" + std::string(PROGRAM_SUFFIX);
    fs::copy_file(standin_tool_file(), dir.path() / name);
    const WorkingDirectory in_dir(dir.path());

    EXPECT_EQ(output_of(run_tool({name, "cwd"}, GENEROUS_LIMIT)).standard_output,
              path_text(fs::current_path()));
}

// Among them those that a Windows command line has to quote, with backslashes before
// quotes and at the end, and those that a shell would expand.
TEST(RunProcess, ArgumentsArriveUnchanged) {
    const std::vector<std::string> arguments = {
        "plain",
        "two words",
        " leading blank",
        "trailing blank ",
        "tab\there",
        "\t",
        "line\nfeed",
        "line\nbreak",
        "carriage\rreturn",
        "",
        "\"",
        "\"quoted\"",
        "\"double\"",
        "'single'",
        "in\"side",
        "x\"\"y",
        "\\",
        "trailing\\",
        "trailing two\\\\",
        "\\\"",
        "back\\\\\"quote",
        "a\\b",
        "a\\b\\\\c",
        "\\\\server\\share\\",
        "  ",
        "%PATH% ^& | < > *",
        "*",
        "$(x)",
        "`x`",
        "$HOME",
        "-n",
        "--",
        "caf\xC3\xA9",
        "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u65e5\u672c\u8a9e",
        "emoji \U0001F600\\",
        "",
    };
    std::vector<std::string> argv = standin({"echo-args"});
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    const ProcessOutput output = output_of(run_tool(argv, GENEROUS_LIMIT));

    EXPECT_EQ(nul_separated(output.standard_output), argv);
    EXPECT_EQ(output.exit_status, 0);
}

// Far more than a pipe holds, one stream after the other in either order and both in
// turns: reading one stream to its end before the other would leave the child blocked.
TEST(RunProcess, BothStreamsArriveWholeAndApart) {
    const struct {
        const char* name;
        std::vector<std::string> actions;
        std::string output;
        std::string error;
    } cases[] = {
        {"text in turns, line ends kept",
         {"err=first error\r\n", "out=10%\r20%\r", "err=second", "out=\u00e9\r\ndone\n"},
         "10%\r20%\r\u00e9\r\ndone\n",
         "first error\r\nsecond"},
        {"standard error filled first",
         {"errfill=2000000", "outfill=3000000"},
         pattern(true, 3000000),
         pattern(false, 2000000)},
        {"standard output filled first",
         {"outfill=3000000", "errfill=2000000"},
         pattern(true, 3000000),
         pattern(false, 2000000)},
        {"both filled in turns", {"fill=4000000"}, pattern(true, 4000000), pattern(false, 4000000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessOutput output = output_of(run_tool(standin(c.actions), GENEROUS_LIMIT));
        EXPECT_TRUE(same_bytes(output.standard_output, c.output));
        EXPECT_TRUE(same_bytes(output.standard_error, c.error));
        EXPECT_EQ(output.exit_status, 0);
    }
}

TEST(RunProcess, LogLinesOfFinishedRuns) {
    const std::string missing = "brenvik-missing-tool" + std::string(PROGRAM_SUFFIX);
    const struct {
        const char* name;
        std::vector<std::string> argv;
        Lines log;
    } cases[] = {
        {"silent success", standin({}), {"Command completed successfully."}},
        {"standard error written first",
         standin({"err=e1\n", "out=o1\n", "err=e2\n", "out=o2\n"}),
         {"  o1", "  o2", "  [stderr] e1", "  [stderr] e2", "Command completed successfully."}},
        {"progress steps ended by CR",
         standin({"out=10%\r50%\r100%\r\n"}),
         {"  10%", "  50%", "  100%", "Command completed successfully."}},
        {"inner empty and white-space lines",
         standin({"out=\n\n  first\n\n \t\n last  \n\n", "err=a\n\nb\n"}),
         {"  first", "  ", "   \t", "   last", "  [stderr] a", "  [stderr] ", "  [stderr] b",
          "Command completed successfully."}},
        {"white space only",
         standin({"out= \t\r\n\n", "err=\n"}),
         {"Command completed successfully."}},
        {"exit status 1",
         standin({"out=partial\n", "exit=1"}),
         {"  partial", "Command exited with code 1"}},
        {"progress, a warning and a large exit status",
         standin({"err=warning\r\n", "out=10%\r20%\r\n", "exit=" + std::to_string(LARGE_STATUS)}),
         {"  10%", "  20%", "  [stderr] warning",
          "Command exited with code " + std::to_string(LARGE_STATUS)}},
        {"invalid UTF-8 on standard error",
         // "bad \xFF\n"
         standin({"out=fine\n", "errhex=62616420FF0A", "exit=3"}),
         {std::string("Error: Cannot decode the standard error: ") +
          (IS_WINDOWS ? "invalid text in code page 65001"
                      : "invalid UTF-8 sequence at byte 4 (0xFF)") +
          "; the tool exited with code 3"}},
        {"program not found", {missing}, {"Error: Command not found -- " + missing}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(command_log_lines(c.argv, run_tool(c.argv, GENEROUS_LIMIT), UTF8), c.log);
    }
}

TEST(RunProcess, TimeLimitKillsTheChild) {
    const struct {
        const char* name;
        std::vector<std::string> actions;
    } cases[] = {
        {"child that sleeps", {"sleep=60000"}},
        {"child that wrote and sleeps", {"out=x", "err=y", "sleep=60000"}},
        {"child that let go of both streams and sleeps", {"release", "sleep=60000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        std::vector<std::string> actions = {pidfile(dir.path() / "child.pid")};
        actions.insert(actions.end(), c.actions.begin(), c.actions.end());

        const auto [result, elapsed] = timed_run(standin(actions), SHORT_LIMIT);

        EXPECT_EQ(failure_of(result).kind, Kind::TimedOut);
        EXPECT_GE(elapsed, SHORT_LIMIT);
        EXPECT_LT(elapsed, SHORT_LIMIT + 10s);
        EXPECT_FALSE(process_running(process_id_in(dir.path() / "child.pid")));
    }
}

// What the child started holds the pipes and outlives the limit, as the real tool behind a
// launcher would: the run waits for the pipes, runs into the limit and ends the child and
// what it started, so that nothing goes on writing the output after the run has failed.
TEST(RunProcess, TimeLimitEndsTheChildAndWhatItStarted) {
    const struct {
        const char* name;
        std::vector<std::string> after_starting;
    } cases[] = {
        {"child that sleeps beside it", {"sleep=60000"}},
        {"child that has ended", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const fs::path child_id = dir.path() / "child.pid";
        const fs::path grandchild_id = dir.path() / "grandchild.pid";
        std::vector<std::string> actions = {pidfile(child_id), "spawn=2", pidfile(grandchild_id),
                                            "sleep=60000"};
        actions.insert(actions.end(), c.after_starting.begin(), c.after_starting.end());

        const auto [result, elapsed] = timed_run(standin(actions), LIMIT_AFTER_STARTING_ANOTHER);

        EXPECT_EQ(failure_of(result).kind, Kind::TimedOut);
        EXPECT_GE(elapsed, LIMIT_AFTER_STARTING_ANOTHER);
        EXPECT_LT(elapsed, LIMIT_AFTER_STARTING_ANOTHER + 15s);
        EXPECT_FALSE(process_running(process_id_in(child_id)));
        const std::uint64_t grandchild = process_id_in(grandchild_id);
        // Killed, it may linger a moment until whoever inherited it reaps it.
        const auto give_up = std::chrono::steady_clock::now() + 10s;
        while (process_running(grandchild) && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(20ms);
        }
        const bool left_running = process_running(grandchild);
        EXPECT_FALSE(left_running);
        if (left_running) {
            end_process(grandchild);
        }
    }
}

// The child exits at once, but what it started holds the pipes a while: the run waits for
// the pipes and collects what was written to them.
TEST(RunProcess, WhatTheChildStartedHoldingThePipesIsWaitedFor) {
    const auto [result, elapsed] = timed_run(
        standin({"out=child ", "spawn=2", "out=grandchild", "sleep=1500"}), GENEROUS_LIMIT);

    const ProcessOutput output = output_of(result);
    EXPECT_EQ(output.standard_output, "child grandchild");
    EXPECT_EQ(output.exit_status, 0);
    EXPECT_GE(elapsed, 1400ms);
}

// Long runs start while short ones run; a long child that took a short run's pipe end with
// it would hold that run until the long child ends.
TEST(RunProcess, RunsOnSeveralThreadsEndIndependently) {
    std::vector<std::future<std::pair<ProcessResult, Clock::duration>>> long_runs;
    for (int i = 0; i < 4; ++i) {
        long_runs.push_back(std::async(std::launch::async, [i] {
            std::this_thread::sleep_for(i * 100ms);
            return timed_run(standin({"sleep=4000", "out=long"}), GENEROUS_LIMIT);
        }));
    }
    for (int round = 0; round < 10; ++round) {
        const std::string text = "short " + std::to_string(round);
        const auto [result, elapsed] =
            timed_run(standin({"sleep=100", "out=" + text}), GENEROUS_LIMIT);
        EXPECT_EQ(output_of(result).standard_output, text);
        EXPECT_LT(elapsed, 2s);
    }
    for (auto& long_run : long_runs) {
        const auto [result, elapsed] = long_run.get();
        EXPECT_EQ(output_of(result).standard_output, "long");
        EXPECT_GE(elapsed, 4s);
    }
}

// A failure while collecting (memory running out under a flood of output) ends the run as
// a failure, but only once the tool has finished its work: it is neither killed nor left
// blocked on a full pipe, whichever stream the failure came from.
TEST(RunProcess, FailureWhileCollectingLetsTheToolFinish) {
    const struct {
        const FailingCollector& collector;
        const char* first_output;
    } cases[] = {
        {FAILING_COLLECTORS[0], "out=first"},
        {FAILING_COLLECTORS[1], "err=first"},
    };
    for (const auto& [collector, first_output] : cases) {
        SCOPED_TRACE(collector.name);
        const TempDir dir;
        const fs::path finished = dir.path() / "finished";
        const std::vector<std::string> argv =
            standin({first_output, "outfill=3000000", "sleep=200", "errfill=2000000",
                     "fill=2000000", "out=last", pidfile(finished), "exit=4"});
        collector_calls = 0;

        const ProcessResult result = run_tool(argv, GENEROUS_LIMIT, collector.append);

        const ProcessFailure failure = failure_of(result);
        EXPECT_EQ(failure.kind, Kind::Other);
        EXPECT_EQ(failure.description, collector.description);
        EXPECT_EQ(collector_calls, 1);
        EXPECT_TRUE(fs::exists(finished));
        EXPECT_EQ(command_log_lines(argv, result, UTF8),
                  Lines{"Error: " + std::string(collector.description)});
    }
}

TEST(RunProcess, FailureWhileCollectingKeepsTheTimeLimit) {
    for (const FailingCollector& collector : FAILING_COLLECTORS) {
        SCOPED_TRACE(collector.name);
        const TempDir dir;
        const fs::path child_id = dir.path() / "child.pid";
        collector_calls = 0;

        const auto [result, elapsed] = timed_run(
            standin({pidfile(child_id), "out=x", "sleep=60000"}), SHORT_LIMIT, collector.append);

        EXPECT_EQ(failure_of(result).kind, Kind::TimedOut);
        EXPECT_EQ(collector_calls, 1);
        EXPECT_GE(elapsed, SHORT_LIMIT);
        EXPECT_LT(elapsed, SHORT_LIMIT + 10s);
        EXPECT_FALSE(process_running(process_id_in(child_id)));
    }
}

// A limit beyond what the clock can count leaves the run unlimited instead of wrapping into
// the past, and one that has passed before the start ends the run at once.
TEST(RunProcess, TimeLimitsAtTheEdges) {
    const struct {
        const char* name;
        std::chrono::milliseconds limit;
        bool finishes;
    } cases[] = {
        {"largest", std::chrono::milliseconds::max(), true},
        {"a thousand years", std::chrono::hours(24 * 365 * 1000), true},
        {"zero", 0ms, false},
        {"negative", -1ms, false},
        {"smallest", std::chrono::milliseconds::min(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [result, elapsed] = timed_run(standin({"out=done"}), c.limit);
        if (c.finishes) {
            EXPECT_EQ(output_of(result).standard_output, "done");
        } else {
            EXPECT_EQ(failure_of(result).kind, Kind::TimedOut);
            EXPECT_LT(elapsed, 10s);
        }
    }
}

} // namespace
} // namespace brenvik
