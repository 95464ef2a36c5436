#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Windows only: one status call that, unlike GetFileAttributesW, follows symbolic links
// and junctions to what they point to.
namespace brenvik {

struct FileStatus {
    bool directory = false;
    bool regular_file = false; // a file on a disk, not a directory or a device
    std::uint64_t size = 0;
};

// Nothing when `path` (UTF-8) names nothing that can be opened, a broken link included.
std::optional<FileStatus> file_status(const std::string& path);

} // namespace brenvik
