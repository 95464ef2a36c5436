#pragma once

#include "base/platform.h"
#include "tools/process_runner.h"

#include <cstdint>
#include <filesystem>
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

// Each element followed by a NUL byte, as the stand-in's echo-args writes them.
std::vector<std::string> nul_separated(const std::string& bytes);

// The output of a run that has to have finished, the failure of one that has to have
// failed; the other kind fails the test.
ProcessOutput output_of(const ProcessResult& result);
ProcessFailure failure_of(const ProcessResult& result);

// A fresh directory whose name holds a blank and letters outside Latin-1; removed again
// with everything in it.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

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
