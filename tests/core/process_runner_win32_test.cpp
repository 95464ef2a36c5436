#include "tools/output_text.h"
#include "tools/process_runner.h"
#include "base/wide_text.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

namespace brenvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

fs::path test_program() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return fs::path(path);
}

fs::path test_directory() {
    return test_program().parent_path();
}

// The stand-in tools are built beside this test.
std::string standin(const char* file_name) {
    return utf8_from_wide((test_directory() / file_name).native());
}

const std::string ARGV_ECHO = standin(BRENVIK_ARGV_ECHO);
const std::string SCRIPTED_TOOL = standin(BRENVIK_SCRIPTED_TOOL);
const std::string CHATTY_TOOL = standin(BRENVIK_CHATTY_TOOL);

std::string text_of(const fs::path& path) {
    return utf8_from_wide(path.native());
}

ProcessOutput output_of(const ProcessResult& result) {
    if (const auto* failure = std::get_if<ProcessFailure>(&result)) {
        ADD_FAILURE() << "run failed, kind " << static_cast<int>(failure->kind) << ": "
                      << failure->description;
        return {};
    }
    return std::get<ProcessOutput>(result);
}

ProcessFailure failure_of(const ProcessResult& result) {
    if (const auto* failure = std::get_if<ProcessFailure>(&result)) {
        return *failure;
    }
    ADD_FAILURE() << "run succeeded with exit status "
                  << std::get<ProcessOutput>(result).exit_status;
    return {};
}

std::vector<std::string> nul_separated(const std::string& bytes) {
    std::vector<std::string> elements;
    std::size_t start = 0;
    for (std::size_t end = bytes.find('\0'); end != std::string::npos;
         end = bytes.find('\0', start)) {
        elements.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(start, bytes.size()) << "output does not end in a NUL byte";
    return elements;
}

// A fresh directory whose name holds a blank and letters outside Latin-1.
class TempDir {
public:
    TempDir() {
        static std::atomic<unsigned> serial{0};
        wchar_t base[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, base);
        path_ = fs::path(base) / (L"brenvik test " + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(serial++) + L" \u00e4\u65e5");
        fs::create_directories(path_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The id a stand-in wrote into `file`; waits a little, as the process writes it only
// once it runs.
DWORD process_id_in(const fs::path& file) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ifstream in(file);
        DWORD id = 0;
        if (in >> id) {
            return id;
        }
        Sleep(50);
    }
    ADD_FAILURE() << "no process id in " << text_of(file);
    return 0;
}

bool still_running(DWORD id) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr) {
        return false;
    }
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

void end_process(DWORD id) {
    const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (process != nullptr) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
}

TEST(RunProcessWin32, EveryArgumentReachesTheChildUnchanged) {
    const std::vector<std::string> arguments = {
        "plain",
        "two words",
        " leading blank",
        "trailing blank ",
        "tab\there",
        "line\nfeed",
        "carriage\rreturn",
        "",
        "\"",
        "\"quoted\"",
        "in\"side",
        "x\"\"y",
        "\\",
        "trailing\\",
        "trailing two\\\\",
        "\\\"",
        "back\\\\\"quote",
        "a\\b\\\\c",
        "\\\\server\\share\\",
        "  ",
        "%PATH% ^& | < > *",
        "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u65e5\u672c\u8a9e",
        "emoji \U0001F600\\",
        "",
    };
    std::vector<std::string> argv = {ARGV_ECHO};
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    const ProcessOutput output = output_of(run_process(argv, 60s));

    EXPECT_EQ(nul_separated(output.standard_output), argv);
    EXPECT_EQ(output.exit_status, 0);
}

TEST(RunProcessWin32, ProgramPathMayHoldBlanksAndLetters) {
    const TempDir dir;
    const fs::path program = dir.path() / L"echo tool \u00fc\u0444.exe";
    fs::copy_file(fs::path(ARGV_ECHO), program);
    const std::vector<std::string> argv = {text_of(program), "one", "two three"};

    EXPECT_EQ(nul_separated(output_of(run_process(argv, 60s)).standard_output), argv);
}

class RunProcessInWorkingDirectory : public testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        fs::copy_file(fs::path(ARGV_ECHO), dir_.path() / "echo_copy.exe");
        fs::current_path(dir_.path());
    }
    void TearDown() override { fs::current_path(previous_); }

private:
    TempDir dir_;
    fs::path previous_;
};

TEST_F(RunProcessInWorkingDirectory, BareNameStartsTheFileThere) {
    const std::vector<std::string> argv = {"echo_copy.exe", "x"};

    EXPECT_EQ(nul_separated(output_of(run_process(argv, 60s)).standard_output), argv);
}

TEST_F(RunProcessInWorkingDirectory, BareNameIsNeitherCompletedNorLookedUpAlongPath) {
    // cmd.exe lies in the system directory, which is on PATH, but not here.
    for (const char* name : {"echo_copy", "cmd.exe"}) {
        EXPECT_EQ(failure_of(run_process({name}, 60s)).kind, ProcessFailure::Kind::NotFound)
            << name;
    }
}

TEST(RunProcessWin32, MissingProgramIsNotFound) {
    const TempDir dir;
    for (const fs::path& missing :
         {dir.path() / "missing.exe", dir.path() / "no such dir" / "missing.exe",
          fs::path("brenvik-missing-tool.exe")}) {
        EXPECT_EQ(failure_of(run_process({text_of(missing), "arg"}, 60s)).kind,
                  ProcessFailure::Kind::NotFound)
            << text_of(missing);
    }
}

TEST(RunProcessWin32, FileThatCannotRunGivesTheSystemsText) {
    const TempDir dir;
    const fs::path text_file = dir.path() / "text.exe";
    std::ofstream(text_file) << "not a program\n";
    const fs::path directory = dir.path() / "directory.exe";
    fs::create_directory(directory);

    for (const fs::path& program : {text_file, directory}) {
        const ProcessFailure failure = failure_of(run_process({text_of(program)}, 60s));
        EXPECT_EQ(failure.kind, ProcessFailure::Kind::Other) << text_of(program);
        EXPECT_FALSE(failure.description.empty());
        EXPECT_EQ(failure.description.find("%1"), std::string::npos) << failure.description;
    }
}

TEST(RunProcessWin32, CommandsWindowsCannotCarryAreRefused) {
    const std::vector<std::vector<std::string>> commands = {
        {},
        {ARGV_ECHO, std::string("nul\0inside", 10)},
        {ARGV_ECHO, "\xff\xfe not UTF-8"},
    };
    for (const auto& argv : commands) {
        const ProcessFailure failure = failure_of(run_process(argv, 60s));
        EXPECT_EQ(failure.kind, ProcessFailure::Kind::Other);
        EXPECT_FALSE(failure.description.empty());
    }
}

TEST(RunProcessWin32, StreamsAreCapturedApartByteForByte) {
    const ProcessOutput output =
        output_of(run_process({SCRIPTED_TOOL, "err=first error\r\n", "out=10%\r20%\r", "err=second",
                               "out=\u00e9\r\ndone\n"},
                              60s));

    EXPECT_EQ(output.standard_output, "10%\r20%\r\u00e9\r\ndone\n");
    EXPECT_EQ(output.standard_error, "first error\r\nsecond");
}

TEST(RunProcessWin32, BothPipesAreDrainedTogether) {
    // Far more than a pipe holds: reading one stream to its end before the other would
    // leave the child blocked on the other one until the time limit.
    for (const auto& order : {std::vector<std::string>{"errfill=2000000", "outfill=3000000"},
                              std::vector<std::string>{"outfill=3000000", "errfill=2000000"}}) {
        std::vector<std::string> argv = {SCRIPTED_TOOL};
        argv.insert(argv.end(), order.begin(), order.end());

        const ProcessOutput output = output_of(run_process(argv, 20s));

        EXPECT_EQ(output.standard_output.size(), 3000000u);
        EXPECT_EQ(output.standard_error.size(), 2000000u);
    }
}

TEST(RunProcessWin32, ExitCodeIsAnUnsigned32BitNumber) {
    for (const std::int64_t code : {0LL, 1LL, 259LL, 2147483648LL, 3221225477LL, 4294967295LL}) {
        const ProcessOutput output =
            output_of(run_process({SCRIPTED_TOOL, "exit=" + std::to_string(code)}, 60s));
        EXPECT_EQ(output.exit_status, code);
    }
}

TEST(RunProcessWin32, LogLinesOfARealRun) {
    const OutputEncoding utf8{"", 65001};
    const std::vector<std::string> argv = {SCRIPTED_TOOL, "err=warning\r\n", "out=10%\r20%\r\n",
                                           "exit=3221225477"};
    const std::vector<std::string> expected = {"  10%", "  20%", "  [stderr] warning",
                                               "Command exited with code 3221225477"};
    EXPECT_EQ(command_log_lines(argv, run_process(argv, 60s), utf8), expected);

    const std::vector<std::string> missing = {"brenvik-missing-tool.exe"};
    EXPECT_EQ(command_log_lines(missing, run_process(missing, 60s), utf8),
              std::vector<std::string>{"Error: Command not found -- brenvik-missing-tool.exe"});
}

// The time limit of a run whose child starts another process: far longer than starting one
// takes, because wine leaves a process whose starter was killed midway stuck for good,
// holding the output pipes of whoever ran the test.
constexpr auto LIMIT_AFTER_STARTING_ANOTHER = 5s;

TEST(RunProcessWin32, TimeLimitKillsTheChildButNotWhatItStarted) {
    const TempDir dir;
    const fs::path child_id = dir.path() / "child.pid";
    const fs::path grandchild_id = dir.path() / "grandchild.pid";
    const auto started = Clock::now();

    const ProcessFailure failure =
        failure_of(run_process({SCRIPTED_TOOL, "pidfile=" + text_of(child_id), "spawn=2",
                                "pidfile=" + text_of(grandchild_id), "sleep=60000", "sleep=60000"},
                               LIMIT_AFTER_STARTING_ANOTHER));

    EXPECT_EQ(failure.kind, ProcessFailure::Kind::TimedOut);
    EXPECT_LT(Clock::now() - started, 20s);
    EXPECT_FALSE(still_running(process_id_in(child_id)));
    const DWORD grandchild = process_id_in(grandchild_id);
    EXPECT_TRUE(still_running(grandchild));
    end_process(grandchild);
}

TEST(RunProcessWin32, ProcessHoldingThePipesKeepsTheRunWaiting) {
    const TempDir dir;
    const fs::path grandchild_id = dir.path() / "grandchild.pid";
    const std::vector<std::string> argv = {SCRIPTED_TOOL,    "out=child ",
                                           "spawn=3",        "pidfile=" + text_of(grandchild_id),
                                           "out=grandchild", "sleep=1500"};
    const auto started = Clock::now();

    const ProcessOutput output = output_of(run_process(argv, 60s));

    EXPECT_GE(Clock::now() - started, 1400ms);
    EXPECT_EQ(output.standard_output, "child grandchild");
    EXPECT_EQ(output.exit_status, 0);

    const fs::path holder_id = dir.path() / "holder.pid";
    EXPECT_EQ(failure_of(run_process({SCRIPTED_TOOL, "spawn=2", "pidfile=" + text_of(holder_id),
                                      "sleep=60000"},
                                     LIMIT_AFTER_STARTING_ANOTHER))
                  .kind,
              ProcessFailure::Kind::TimedOut);
    end_process(process_id_in(holder_id));
}

TEST(RunProcessWin32, ChildInheritsOnlyItsStandardHandles) {
    // An inheritable pipe end like the ones of another run that is just being started.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inheritable, 0));
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    const auto number = reinterpret_cast<std::uintptr_t>(write_end);

    const ProcessOutput output =
        output_of(run_process({SCRIPTED_TOOL, "write-handle=" + std::to_string(number)}, 60s));

    EXPECT_EQ(output.standard_output, "refused");
    CloseHandle(write_end);
    char buffer[16];
    DWORD count = 0;
    EXPECT_FALSE(ReadFile(read_end, buffer, sizeof(buffer), &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    CloseHandle(read_end);
}

TEST(RunProcessWin32, ConcurrentRunsEndIndependently) {
    // Long runs start while short ones run; a long child that took a short run's pipe end
    // with it would hold that run until the long child ends.
    std::vector<std::future<ProcessResult>> long_runs;
    for (int i = 0; i < 4; ++i) {
        long_runs.push_back(std::async(std::launch::async, [i] {
            Sleep(static_cast<DWORD>(100 * i));
            return run_process({SCRIPTED_TOOL, "out=long", "sleep=4000"}, 60s);
        }));
    }
    for (int round = 0; round < 10; ++round) {
        const auto started = Clock::now();
        const ProcessOutput output =
            output_of(run_process({SCRIPTED_TOOL, "out=short " + std::to_string(round)}, 60s));
        EXPECT_LT(Clock::now() - started, 2s);
        EXPECT_EQ(output.standard_output, "short " + std::to_string(round));
    }
    for (auto& long_run : long_runs) {
        EXPECT_EQ(output_of(long_run.get()).standard_output, "long");
    }
}

// A failure while collecting (memory running out under a flood of output) ends the run as
// a failure, but only once the tool has finished its work: it is neither killed nor left
// blocked on a full pipe, whichever stream the failure came from.
TEST(RunProcessWin32, FailureWhileCollectingLetsTheToolFinish) {
    struct Collector {
        ChunkAppender append;
        const char* first_output;
        const char* description;
    };
    const Collector collectors[] = {
        {[](std::string&, std::string_view) { throw std::bad_alloc(); }, "out=first",
         "Out of memory"},
        {[](std::string&, std::string_view) { throw std::runtime_error("collector broke"); },
         "err=first", "collector broke"},
    };
    for (const Collector& collector : collectors) {
        const TempDir dir;
        const fs::path finished = dir.path() / "finished";

        const ProcessFailure failure =
            failure_of(run_process({SCRIPTED_TOOL, collector.first_output, "outfill=3000000",
                                    "errfill=2000000", "out=last", "pidfile=" + text_of(finished)},
                                   20s, collector.append));

        EXPECT_EQ(failure.kind, ProcessFailure::Kind::Other) << collector.first_output;
        EXPECT_EQ(failure.description, collector.description);
        EXPECT_TRUE(fs::exists(finished)) << collector.first_output;
    }
}

TEST(RunProcessWin32, FailureWhileCollectingKeepsTheTimeLimit) {
    const TempDir dir;
    const fs::path child_id = dir.path() / "child.pid";
    const auto started = Clock::now();

    const ProcessFailure failure = failure_of(
        run_process({SCRIPTED_TOOL, "pidfile=" + text_of(child_id), "out=x", "sleep=60000"}, 3s,
                    [](std::string&, std::string_view) { throw std::bad_alloc(); }));

    EXPECT_EQ(failure.kind, ProcessFailure::Kind::TimedOut);
    EXPECT_LT(Clock::now() - started, 20s);
    EXPECT_FALSE(still_running(process_id_in(child_id)));
}

// How this test program, started again, plays a program that quits while a tool runs.
constexpr std::string_view QUIT_WHILE_TOOL_RUNS = "--quit-while-tool-runs";

// Runs the tool named by the rest of the command line until it has written something, so
// that its pipes are known to be open, then hands them over and quits at once, leaving the
// run's thread behind.
[[noreturn]] void quit_while_tool_runs() {
    int count = 0;
    LPWSTR* const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> tool;
    for (int k = 2; arguments != nullptr && k < count; ++k) {
        tool.push_back(utf8_from_wide(arguments[k]));
    }
    LocalFree(arguments);
    static const HANDLE output_arrived = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    static std::atomic<bool> run_ended{false};
    std::thread([tool] {
        run_process(tool, 60s, [](std::string&, std::string_view) { SetEvent(output_arrived); });
        run_ended = true;
        SetEvent(output_arrived);
    }).detach();
    WaitForSingleObject(output_arrived, INFINITE);
    if (run_ended) {
        ExitProcess(2);
    }
    ExitProcess(hand_over_running_output() ? 3 : 0);
}

bool ended_within(DWORD id, DWORD milliseconds) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr) {
        return true;
    }
    const bool ended = WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// A program that quits while a tool runs leaves the tool to finish its work: its writes
// neither fail (which ends a Python tool midway) nor block on pipes nobody reads.
TEST(HandOverRunningOutput, ToolFinishesAfterTheProgramQuits) {
    for (const char* mode : {"strict", "lenient"}) {
        const TempDir dir;
        const fs::path tool_id = dir.path() / "tool.pid";
        const fs::path result = dir.path() / "result";

        const ProcessOutput quitting =
            output_of(run_process({text_of(test_program()), std::string(QUIT_WHILE_TOOL_RUNS),
                                   CHATTY_TOOL, mode, text_of(tool_id), text_of(result)},
                                  60s));

        EXPECT_EQ(quitting.exit_status, 0) << mode;
        EXPECT_TRUE(ended_within(process_id_in(tool_id), 20000)) << mode;
        EXPECT_TRUE(fs::exists(result)) << mode;
    }
}

} // namespace
} // namespace brenvik

int main(int argc, char** argv) {
    if (const std::optional<int> status = brenvik::run_as_output_drainer()) {
        return *status;
    }
    if (argc > 1 && argv[1] == brenvik::QUIT_WHILE_TOOL_RUNS) {
        brenvik::quit_while_tool_runs();
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
