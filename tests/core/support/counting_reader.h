/*
 * Lets a test see which paths were asked about: answers come unchanged from the system's reader,
 * while the two queries about a file first note their path.
 */
#pragma once

#include "browser/directory_reader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brenvik {

// Wraps the system's reader and records every status call made for a single entry.
class CountingReader final : public DirectoryReader {
public:
    // Mutable because the overridden queries are const. Paths stand in call order, and a repeated
    // query adds a repeated entry.
    mutable std::vector<std::string> checked;
    mutable std::vector<std::string> sized;

    bool is_directory(const std::string& path) const override {
        return system_directory_reader().is_directory(path);
    }
    ListResult list(const std::string& path) const override {
        return system_directory_reader().list(path);
    }
    bool is_regular_file(const std::string& path) const override {
        checked.push_back(path);
        return system_directory_reader().is_regular_file(path);
    }
    std::optional<std::uint64_t> file_size(const std::string& path) const override {
        sized.push_back(path);
        return system_directory_reader().file_size(path);
    }
};

} // namespace brenvik
