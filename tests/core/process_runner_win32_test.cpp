#include "base/native_path.h"
#include "base/wide_text.h"
#include "process/output_handover.h"
#include "process/output_lock.h"
#include "process/output_text.h"
#include "process/process_runner.h"
#include "support/standin.h"
#include "support/temp_tree.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>
#include <windows.h>
// shellapi.h and tlhelp32.h need windows.h first.
#include <shellapi.h>
#include <tlhelp32.h>

// What only the Windows runner does: program paths and command lines in UTF-16, exit codes
// of 32 bits, the handles a child inherits, and output handed over to the output reader.
namespace brenvik {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path test_program() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return fs::path(path);
}

TEST(RunProcessWin32, ProgramPathMayHoldBlanksAndLetters) {
    const TempDir dir;
    const fs::path program = dir.path() / L"echo tool \u00fc\u0444.exe";
    fs::copy_file(standin_tool_file(), program);
    const std::vector<std::string> argv = {path_text(program), "echo-args", "one", "two three"};

    EXPECT_EQ(nul_separated(output_of(run_process(argv, 60s)).standard_output), argv);
}

// Windows lets a file name hold an unpaired surrogate, which the program holds in WTF-8's
// three bytes: the tool gets the name the file has, not one with U+FFFD in its place.
TEST(RunProcessWin32, UnpairedSurrogatesReachTheToolUnchanged) {
    const std::vector<std::string> argv =
        standin({"echo-args", "game \xED\xA0\x80.iso", "\xED\xBF\xBF", "\xED\xB0\x80\xED\xA0\x80 x",
                 "\xF0\x9F\x98\x80\xED\xA0\xBD"});

    EXPECT_EQ(nul_separated(output_of(run_process(argv, 60s)).standard_output), argv);
}

// A program started without a console has no standard input to hand down.
TEST(RunProcessWin32, ToolOfProgramWithoutStandardInputReadsTheNullDevice) {
    const HANDLE own_input = GetStdHandle(STD_INPUT_HANDLE);
    ASSERT_TRUE(SetStdHandle(STD_INPUT_HANDLE, nullptr));
    const ProcessResult result = run_process(standin({"input"}), 60s);
    SetStdHandle(STD_INPUT_HANDLE, own_input);

    EXPECT_EQ(output_of(result).standard_output, "null device");
}

TEST(RunProcessWin32, StartFailures) {
    const TempDir dir;
    const WorkingDirectory in_dir(dir.path());
    fs::copy_file(standin_tool_file(), dir.path() / "tool_copy.exe");
    using Kind = ProcessFailure::Kind;
    const std::vector<StartFailureCase> cases = {
        {"bare name without its .exe", [] { return std::vector<std::string>{"tool_copy"}; },
         Kind::NotFound, ""},
        {"text file named .exe",
         [&] {
             std::ofstream(dir.path() / "text.exe") << "not a program\n";
             return std::vector<std::string>{path_text(dir.path() / "text.exe")};
         },
         Kind::Other, std::nullopt},
        {"directory named .exe",
         [&] {
             fs::create_directory(dir.path() / "directory.exe");
             return std::vector<std::string>{path_text(dir.path() / "directory.exe")};
         },
         Kind::Other, std::nullopt},
        {"argument that is not UTF-8",
         [] {
             return std::vector<std::string>{standin_tool(), "\xff\xfe not UTF-8"};
         },
         Kind::Other, "An argument is not valid UTF-8."},
        {"program name that is not UTF-8", [] { return std::vector<std::string>{"\xff\xfe.exe"}; },
         Kind::Other, "An argument is not valid UTF-8."},
    };
    expect_start_failures(cases);
}

TEST(RunProcessWin32, ExitCodeIsAnUnsigned32BitNumber) {
    for (const std::int64_t code : {259LL, 2147483648LL, 3221225477LL, 4294967295LL}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(
            output_of(run_process(standin({"exit=" + std::to_string(code)}), 60s)).exit_status,
            code);
    }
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
        output_of(run_process(standin({"write-to=" + std::to_string(number)}), 60s));

    EXPECT_EQ(output.standard_output, "refused");
    CloseHandle(write_end);
    char buffer[16];
    DWORD count = 0;
    EXPECT_FALSE(ReadFile(read_end, buffer, sizeof(buffer), &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    CloseHandle(read_end);
}

// How this test program, started again, plays a program that quits while a tool runs.
constexpr std::string_view QUIT_WHILE_TOOL_RUNS = "--quit-while-tool-runs";

// This program's command line, split as the C runtime splits it, in UTF-8.
std::vector<std::string> own_arguments() {
    int count = 0;
    LPWSTR* const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> split;
    for (int k = 0; arguments != nullptr && k < count; ++k) {
        split.push_back(utf8_from_wide(arguments[k]));
    }
    LocalFree(arguments);
    return split;
}

// The output reader, beside this test as beside the program.
std::string reader() {
    return path_text(test_program().parent_path() / std::string(OUTPUT_READER_NAME));
}

// The id of this process's output reader, the child that runs the reader's file; 0 for none.
std::uint64_t own_reader_id() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    const std::wstring name(OUTPUT_READER_NAME.begin(), OUTPUT_READER_NAME.end());
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    std::uint64_t found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && found == 0;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == GetCurrentProcessId() &&
            _wcsicmp(entry.szExeFile, name.c_str()) == 0) {
            found = entry.th32ProcessID;
        }
    }
    CloseHandle(snapshot);
    return found;
}

// Runs the tool named by the rest of the command line, with its reader and the time limit
// in milliseconds that the next argument gives, until it has written something, so that its
// pipes are known to be open; then writes its reader's id into the file that the argument
// after the limit names, and quits at once, leaving the run's thread behind, as the program
// does.
[[noreturn]] void quit_while_tool_runs() {
    const std::vector<std::string> arguments = own_arguments();
    if (arguments.size() < 5) {
        ExitProcess(4);
    }
    const std::vector<std::string> tool(arguments.begin() + 4, arguments.end());
    static const std::chrono::milliseconds limit(std::stoll(arguments[2]));
    static const HANDLE output_arrived = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    static std::atomic<bool> run_ended{false};
    std::thread([tool] {
        run_process(
            tool, limit, [](std::string&, std::string_view) { SetEvent(output_arrived); }, {},
            reader());
        run_ended = true;
        SetEvent(output_arrived);
    }).detach();
    WaitForSingleObject(output_arrived, INFINITE);
    const std::optional<fs::path> reader_id = filesystem_path(arguments[3]);
    if (!reader_id || !(std::ofstream(*reader_id) << own_reader_id())) {
        ExitProcess(5);
    }
    ExitProcess(run_ended ? 2 : 0);
}

// Plays the program of quit_while_tool_runs with `tool`; its reader's id goes into
// `reader_id`.
ProcessOutput quit_while(const std::vector<std::string>& tool, std::chrono::milliseconds limit,
                         const fs::path& reader_id) {
    std::vector<std::string> argv = {path_text(test_program()), std::string(QUIT_WHILE_TOOL_RUNS),
                                     std::to_string(limit.count()), path_text(reader_id)};
    argv.insert(argv.end(), tool.begin(), tool.end());
    return output_of(run_process(argv, 60s));
}

bool ended_within(std::uint64_t id, DWORD milliseconds) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) {
        return true;
    }
    const bool ended = WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// How this test program, started again, plays a program that is ended by force (taskkill
// /f, "End task") while its tool writes.
constexpr std::string_view KILLED_WHILE_TOOL_RUNS = "--killed-while-tool-runs";

// Takes the lock of the output named by the next argument and runs the tool named by the
// rest with it until the tool has written something; then ends itself as taskkill /f does.
[[noreturn]] void killed_while_tool_runs() {
    const std::vector<std::string> arguments = own_arguments();
    if (arguments.size() < 4) {
        ExitProcess(4);
    }
    const std::vector<std::string> tool(arguments.begin() + 3, arguments.end());
    static OutputLockResult lock = OutputLock::take(arguments[2]);
    if (!std::holds_alternative<OutputLock>(lock)) {
        ExitProcess(3);
    }
    static const HANDLE output_arrived = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread([tool] {
        run_process(
            tool, 60s, [](std::string&, std::string_view) { SetEvent(output_arrived); },
            std::get<OutputLock>(lock));
        SetEvent(output_arrived);
    }).detach();
    WaitForSingleObject(output_arrived, INFINITE);
    TerminateProcess(GetCurrentProcess(), 9);
    ExitProcess(9);
}

// The program's own handles die with it, but a Windows tool writes on: the output stays
// locked for as long as the tool runs, so that a program started again refuses it.
TEST(RunProcessWin32, AProgramEndedByForceLeavesTheOutputLockedWhileItsToolRuns) {
    const TempDir dir;
    const std::string key = path_text(dir.path() / "game.chd");
    const fs::path tool_id = dir.path() / "tool.pid";
    std::vector<std::string> argv = {path_text(test_program()), std::string(KILLED_WHILE_TOOL_RUNS),
                                     key};
    for (const std::string& element :
         standin({"pidfile=" + path_text(tool_id), "out=writing", "sleep=4000"})) {
        argv.push_back(element);
    }

    EXPECT_EQ(output_of(run_process(argv, 60s)).exit_status, 9);
    const std::uint64_t tool = process_id_in(tool_id);

    EXPECT_TRUE(std::holds_alternative<OutputLockBusy>(OutputLock::take(key)))
        << "the lock died with the program";
    ASSERT_TRUE(ended_within(tool, 20000));
    // The system closes an ended process's handles a moment after it has ended.
    bool free = false;
    for (int tries = 0; tries < 100 && !free; ++tries) {
        free = std::holds_alternative<OutputLock>(OutputLock::take(key));
        if (!free) {
            Sleep(100);
        }
    }
    EXPECT_TRUE(free) << "the lock outlived the tool";
}

// A program that quits while a tool runs leaves the tool to finish its work: its writes
// neither fail (which ends a Python tool midway) nor block on pipes nobody reads.
TEST(OutputReader, ToolFinishesAfterTheProgramQuits) {
    for (const char* mode : {"strict", "lenient"}) {
        SCOPED_TRACE(mode);
        const TempDir dir;
        const fs::path tool_id = dir.path() / "tool.pid";
        const fs::path result = dir.path() / "result";

        EXPECT_EQ(
            quit_while(standin({"pidfile=" + path_text(tool_id), "progress=" + std::string(mode),
                                "pidfile=" + path_text(result)}),
                       60s, dir.path() / "reader.pid")
                .exit_status,
            0);
        EXPECT_TRUE(ended_within(process_id_in(tool_id), 20000));
        EXPECT_TRUE(fs::exists(result));
    }
}

// A tool that lets go of its pipes still runs, and still writes its image: the reader waits
// for the tool itself, so that the time limit still ends it. Wine keeps a process's first
// standard handles open as descriptors of its own until the process ends, so there the pipes
// end only with the tool and this shows the time limit alone; on Windows they end at once.
TEST(OutputReader, LastsWhileTheToolRunsAfterItsPipesHaveEnded) {
    const TempDir dir;
    const fs::path tool_id = dir.path() / "tool.pid";
    const fs::path reader_id = dir.path() / "reader.pid";

    EXPECT_EQ(
        quit_while(standin({"pidfile=" + path_text(tool_id), "out=x", "release", "sleep=60000"}),
                   3s, reader_id)
            .exit_status,
        0);
    const std::uint64_t tool = process_id_in(tool_id);
    const bool tool_ended = ended_within(tool, 20000);
    EXPECT_TRUE(tool_ended) << "the reader left before the tool";
    if (!tool_ended) {
        end_process(tool);
    }
    const std::uint64_t reader = process_id_in(reader_id);
    ASSERT_NE(reader, 0U) << "the program had no reader";
    EXPECT_TRUE(ended_within(reader, 20000));
}

// While it lives, every run of this process, and of the programs it starts, meets a job
// that refuses its tool, as Windows refuses a job that cannot nest in the one this program
// runs in.
class RefusedJobs {
public:
    RefusedJobs() { SetEnvironmentVariableW(JOB_REFUSAL, L"1"); }
    RefusedJobs(const RefusedJobs&) = delete;
    RefusedJobs& operator=(const RefusedJobs&) = delete;
    ~RefusedJobs() { SetEnvironmentVariableW(JOB_REFUSAL, nullptr); }

private:
    static constexpr const wchar_t* JOB_REFUSAL = L"BRENVIK_TEST_REFUSE_JOB";
};

constexpr std::string_view OUTSIDE_JOB =
    "The tool runs outside a job: at the time limit only the tool itself is ended, not what "
    "it started.";

// A tool that its job refuses runs all the same, outside the job, and the log says what that
// costs before the run's result.
TEST(RunProcessWin32, ARefusedJobLeavesTheToolRunningOutsideItWithAWarning) {
    const struct {
        const char* name;
        bool refused;
        std::vector<std::string> warnings;
    } cases[] = {
        {"job joined", false, {}},
        {"job refused", true, {std::string(OUTSIDE_JOB)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<RefusedJobs> refusal;
        if (c.refused) {
            refusal.emplace();
        }
        const std::vector<std::string> argv = standin({"out=made"});

        const ProcessResult result = run_process(argv, 60s);

        const ProcessOutput output = output_of(result);
        EXPECT_EQ(output.standard_output, "made");
        EXPECT_EQ(output.exit_status, 0);
        EXPECT_EQ(output.warnings, c.warnings);
        std::vector<std::string> log = {"  made"};
        for (const std::string& warning : c.warnings) {
            log.push_back("Warning: " + warning);
        }
        log.emplace_back("Command completed successfully.");
        EXPECT_EQ(command_log_lines(argv, result, current_output_encoding()), log);
    }
}

// Outside a job, the time limit ends the tool through its own handle, and what it started
// runs on: the refusal is real, not a word in the log.
TEST(RunProcessWin32, TheTimeLimitEndsAToolOutsideARefusedJob) {
    const RefusedJobs refusal;
    const TempDir dir;
    const fs::path tool_id = dir.path() / "tool.pid";
    const fs::path started_id = dir.path() / "started.pid";

    const ProcessFailure failure = failure_of(
        run_process(standin({"pidfile=" + path_text(tool_id), "spawn=2",
                             "pidfile=" + path_text(started_id), "sleep=60000", "sleep=60000"}),
                    2s));

    EXPECT_EQ(failure.kind, ProcessFailure::Kind::TimedOut);
    EXPECT_EQ(failure.warnings, std::vector<std::string>{std::string(OUTSIDE_JOB)});
    EXPECT_TRUE(ended_within(process_id_in(tool_id), 20000));
    const std::uint64_t started = process_id_in(started_id);
    EXPECT_TRUE(process_running(started)) << "what the tool started was in a job after all";
    end_process(started);
}

// The run's time limit outlives the program: the reader ends a hung tool when it passes, as
// the program would have, and ends itself, letting go of the output's lock. What the tool
// started ends with it where the tool's job holds it; outside a job that refused the tool, it
// runs on, and still holds the pipes, which keeps nobody waiting past the limit.
TEST(OutputReader, EndsAHungToolAndItselfAtTheTimeLimit) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the job refused" : "in the job");
        std::optional<RefusedJobs> refusal;
        if (refused) {
            refusal.emplace();
        }
        const TempDir dir;
        const fs::path tool_id = dir.path() / "tool.pid";
        const fs::path started_id = dir.path() / "started.pid";
        const fs::path reader_id = dir.path() / "reader.pid";

        EXPECT_EQ(quit_while(standin({"pidfile=" + path_text(tool_id), "spawn=2",
                                      "pidfile=" + path_text(started_id), "sleep=60000", "out=x",
                                      "sleep=60000"}),
                             3s, reader_id)
                      .exit_status,
                  0);
        const std::uint64_t started = process_id_in(started_id);
        EXPECT_TRUE(ended_within(process_id_in(tool_id), 20000));
        const std::uint64_t reader = process_id_in(reader_id);
        ASSERT_NE(reader, 0U) << "the program had no reader";
        EXPECT_TRUE(ended_within(reader, 20000));
        if (refused) {
            EXPECT_TRUE(process_running(started)) << "what the tool started was in a job after all";
            end_process(started);
        } else {
            EXPECT_TRUE(ended_within(started, 20000));
        }
    }
}

} // namespace
} // namespace brenvik

int main(int argc, char** argv) {
    if (argc > 1 && argv[1] == brenvik::QUIT_WHILE_TOOL_RUNS) {
        brenvik::quit_while_tool_runs();
    }
    if (argc > 1 && argv[1] == brenvik::KILLED_WHILE_TOOL_RUNS) {
        brenvik::killed_while_tool_runs();
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
