#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One status call that follows symbolic links (and on Windows junctions, which
// GetFileAttributesW does not) to what they point to.
namespace brenvik {

struct FileStatus {
    bool directory = false;
    bool regular_file = false; // a file on a disk, not a directory or a device
    std::uint64_t size = 0;
};

// Nothing when `path` (WTF-8 on Windows, the exact bytes elsewhere) names nothing whose
// status can be read, a broken link included.
std::optional<FileStatus> file_status(const std::string& path);

} // namespace brenvik
