#pragma once

#include "base/platform.h"
#include "process/process_runner.h"
#include "support/temp_tree.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the runner's tests share: the stand-in tool (tests/standins), fresh directories,
// and the processes that a stand-in reports.
namespace brenvik {

inline constexpr std::string_view PROGRAM_SUFFIX = IS_WINDOWS ? ".exe" : "";

// The stand-in tool, built beside the tests.
const std::filesystem::path& standin_tool_file();
std::string standin_tool();

// The stand-in, told to carry out `actions`.
std::vector<std::string> standin(const std::vector<std::string>& actions);

// Runs `argv` as run_process does; where BRENVIK_TEST_WITH_READER is set, with the output
// reader beside the test starting the tool, as the program runs every tool. The runner's tests
// run both ways.
ProcessResult run_tool(const std::vector<std::string>& argv, std::chrono::milliseconds time_limit,
                       ChunkAppender append = append_chunk, const OutputLock& held = {});

// Each element followed by a NUL byte, as the stand-in's echo-args writes them.
std::vector<std::string> nul_separated(const std::string& bytes);

// The output of a run that has to have finished, the failure of one that has to have
// failed; the other kind fails the test.
ProcessOutput output_of(const ProcessResult& result);
ProcessFailure failure_of(const ProcessResult& result);

// A command the runner has to refuse to start, and how. Without a description the system's
// own text is expected, with no "%1" of a Windows message left unfilled.
struct StartFailureCase {
    const char* name;
    std::function<std::vector<std::string>()> prepare;
    ProcessFailure::Kind kind;
    std::optional<std::string> description;
};
void expect_start_failures(const std::vector<StartFailureCase>& cases);

// A fresh directory whose name holds a blank and letters outside Latin-1 ("\xC3\xA4" is
// "\u00e4"); removed again with everything in it.
class TempDir : public TempTree {
public:
    TempDir() : TempTree("brenvik test \xC3\xA4\xE6\x97\xA5 "), path_(native("")) {}

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The id that a stand-in wrote into `file`; waits a little, as the process writes it only
// once it runs.
std::uint64_t process_id_in(const std::filesystem::path& file);

// Whether the process with that id still runs; a child reaped or a process waited for
// no longer does.
bool process_running(std::uint64_t id);

// Kills a process that a test left running.
void end_process(std::uint64_t id);

} // namespace brenvik
