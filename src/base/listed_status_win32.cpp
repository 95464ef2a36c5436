/*
 * Builds a FileStatus from the data a directory search already delivered, without opening the
 * entry.
 */
#include "base/listed_status_win32.h"

namespace brenvik {

std::optional<FileStatus> listed_status(const WIN32_FIND_DATAW& entry) {
    const DWORD attributes = entry.dwFileAttributes;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return std::nullopt;
    }
    FileStatus status;
    status.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.regular_file = !status.directory && (attributes & FILE_ATTRIBUTE_DEVICE) == 0;
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined.
    status.size = (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
    return status;
}

} // namespace brenvik
