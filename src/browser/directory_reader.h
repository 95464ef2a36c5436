#pragma once

#include "base/file_status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace brenvik {

struct ListFailure {
    enum class Kind {
        PermissionDenied,
        Other,
    };
    Kind kind = Kind::Other;
    std::string description; // the system's message
};

// One entry of a listing: its name (WTF-8 on Windows, the exact bytes elsewhere) and, where
// the listing itself tells it, its status. The Windows search tells every entry's kind and
// size but a link's, which says nothing of its target; readdir tells no size, so POSIX
// listings carry no status.
struct ListedEntry {
    std::string name;
    std::optional<FileStatus> status;
};

// A directory's entries (without "." and ".."), in the order the system listed them.
using ListResult = std::variant<std::vector<ListedEntry>, ListFailure>;

// The file-system calls of a scan. Each member makes at most one status call, and symbolic
// links are followed. Tests wrap the system's reader to count the calls or make them fail.
class DirectoryReader {
public:
    virtual ~DirectoryReader() = default;
    // False when the path is no directory or its status cannot be read.
    virtual bool is_directory(const std::string& path) const = 0;
    // No status call beyond the listing itself.
    virtual ListResult list(const std::string& path) const = 0;
    // False when the path is no regular file or its status cannot be read.
    virtual bool is_regular_file(const std::string& path) const = 0;
    virtual std::optional<std::uint64_t> file_size(const std::string& path) const = 0;
};

// The system's listing of `path`; the platform's own call.
ListResult list_directory(const std::string& path);

const DirectoryReader& system_directory_reader();

} // namespace brenvik
