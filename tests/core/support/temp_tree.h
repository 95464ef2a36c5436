#pragma once

#include "base/native_path.h"
#include "base/path_form.h"
#include "tools/file_probe.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace brenvik {

// A fresh directory under the system's temporary directory for one test, removed with
// everything in it afterwards. Paths go in with "/" and come out in the platform's
// normal written form, as the program's own text; the root is resolved the way the
// program resolves paths (links, and on Windows short names), so results compare equal.
class TempTree {
public:
    explicit TempTree(std::string_view prefix) {
        std::random_device random;
        std::error_code error;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path candidate =
                std::filesystem::temp_directory_path() /
                (std::string(prefix) + std::to_string(random()));
            if (std::filesystem::create_directory(candidate, error)) {
                root_ = file_probe::resolved_path(path_text(candidate)).value_or("");
                break;
            }
        }
        EXPECT_FALSE(root_.empty()) << "no temporary directory: " << error.message();
    }
    ~TempTree() {
        std::error_code ignored;
        if (const auto root = filesystem_path(root_); root && !root_.empty()) {
            std::filesystem::remove_all(*root, ignored);
        }
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }

    std::string at(std::string_view relative) const {
        return normal_path(join_path(root_, relative));
    }

    void make_dir(std::string_view relative) const {
        std::filesystem::create_directories(native(relative));
    }

    void write(std::string_view relative, std::size_t size = 0, bool executable = false) const {
        const std::filesystem::path file = native(relative);
        std::ofstream(file, std::ios::binary) << std::string(size, 'x');
        if (executable) {
            using std::filesystem::perms;
            std::filesystem::permissions(file,
                                         perms::owner_exec | perms::group_exec | perms::others_exec,
                                         std::filesystem::perm_options::add);
        }
    }

    void remove(std::string_view relative) const { std::filesystem::remove(native(relative)); }

    std::filesystem::path native(std::string_view relative) const {
        return filesystem_path(at(relative)).value_or(std::filesystem::path());
    }

private:
    std::string root_;
};

// Makes `dir` the process's working directory for as long as it lives.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& dir)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~WorkingDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

} // namespace brenvik
