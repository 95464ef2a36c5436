/*
 * Answers whether a path is a regular file by reading it from file_status, where no status counts
 * as no.
 */
#include "tools/file_probe.h"

#include "base/file_status.h"

namespace brenvik::file_probe {

bool is_regular_file(const std::string& path) {
    const std::optional<FileStatus> status = file_status(path);
    return status && status->regular_file;
}

} // namespace brenvik::file_probe
