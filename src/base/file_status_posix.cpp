/*
 * Fills a FileStatus from a single stat call, which follows links.
 */
#include "base/file_status.h"

#include <sys/stat.h>

namespace brenvik {

std::optional<FileStatus> file_status(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    FileStatus status;
    status.directory = S_ISDIR(info.st_mode);
    status.regular_file = S_ISREG(info.st_mode);
    // A negative off_t would turn into a huge unsigned size, so it counts as 0.
    status.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    return status;
}

} // namespace brenvik
