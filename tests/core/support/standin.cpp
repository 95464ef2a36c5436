#include "support/standin.h"

#include "base/native_path.h"

#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <system_error>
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

TempDir::TempDir() {
    std::random_device random;
    for (;;) {
        // "ä日" in UTF-8.
        path_ =
            fs::temp_directory_path() /
            filesystem_path("brenvik test " + std::to_string(random()) + " \xC3\xA4\xE6\x97\xA5")
                .value();
        if (fs::create_directory(path_)) {
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::uint64_t process_id_in(const fs::path& file) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        std::ifstream in(file);
        std::uint64_t id = 0;
        if (in >> id) {
            return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "no process id in " << path_text(file);
    return 0;
}

} // namespace brenvik
