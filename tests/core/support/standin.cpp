#include "support/standin.h"

#include "base/native_path.h"
#include "base/path_form.h"
#include "process/output_handover.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <variant>

namespace brenvik {

namespace fs = std::filesystem;

std::string standin_tool() {
    return path_text(standin_tool_file());
}

std::vector<std::string> standin(const std::vector<std::string>& actions) {
    std::vector<std::string> argv = {standin_tool()};
    argv.insert(argv.end(), actions.begin(), actions.end());
    return argv;
}

ProcessResult run_tool(const std::vector<std::string>& argv, std::chrono::milliseconds time_limit,
                       ChunkAppender append, const OutputLock& held) {
    // Worked out once, on the first call: setting the variable later in the same process changes
    // nothing.
    static const std::optional<std::string> reader = []() -> std::optional<std::string> {
        const std::optional<std::string> test = own_program_file();
        if (std::getenv("BRENVIK_TEST_WITH_READER") == nullptr || !test) {
            return std::nullopt;
        }
        return join_path(split_last_component(*test, native_path_style()).dir,
                         OUTPUT_READER_NAME);
    }();
    return run_process(argv, time_limit, append, held, reader);
}

std::vector<std::string> nul_separated(const std::string& bytes) {
    std::vector<std::string> elements;
    std::size_t start = 0;
    // "a\0\0" gives "a" and an empty element, and start ends at 3, the size. Bytes after the last
    // NUL are left out of the result and fail the check below.
    for (std::size_t end = bytes.find('\0'); end != std::string::npos;
         end = bytes.find('\0', start)) {
        elements.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(start, bytes.size()) << "output does not end in a NUL byte";
    return elements;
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

void expect_start_failures(const std::vector<StartFailureCase>& cases) {
    for (const StartFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // prepare runs under the trace, so a failure in its setup also names the case.
        const ProcessFailure failure =
            failure_of(run_tool(c.prepare(), std::chrono::minutes(1)));
        EXPECT_EQ(failure.kind, c.kind);
        if (c.description) {
            EXPECT_EQ(failure.description, *c.description);
        } else {
            EXPECT_FALSE(failure.description.empty());
            EXPECT_EQ(failure.description.find("%1"), std::string::npos) << failure.description;
        }
    }
}

std::uint64_t process_id_in(const fs::path& file) {
    // Up to 200 tries 50 ms apart, about 10 seconds. The file is opened afresh each time, as it
    // may not exist yet or still be empty.
    for (int attempt = 0; attempt < 200; ++attempt) {
        std::ifstream in(file);
        std::uint64_t id = 0;
        if (in >> id) {
            return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "no process id in " << path_text(file);
    // process_running gives false for id 0.
    return 0;
}

} // namespace brenvik
