#pragma once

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

// The names of a directory's entries (without "." and ".."), in the order the system
// listed them; names are UTF-8 on Windows and the exact bytes elsewhere.
using ListResult = std::variant<std::vector<std::string>, ListFailure>;

// The file-system calls of a scan. Each member makes at most one status call, and symbolic
// links are followed. Tests wrap the system's reader to count the calls or make them fail.
class DirectoryReader {
public:
    virtual ~DirectoryReader() = default;
    // False when the path is no directory or its status cannot be read.
    virtual bool is_directory(const std::string& path) const = 0;
    virtual ListResult list(const std::string& path) const = 0;
    // False when the path is no regular file or its status cannot be read.
    virtual bool is_regular_file(const std::string& path) const = 0;
    virtual std::optional<std::uint64_t> file_size(const std::string& path) const = 0;
};

// The system's listing of `path`; the platform's own call.
ListResult list_directory(const std::string& path);

const DirectoryReader& system_directory_reader();

} // namespace brenvik
