/*
 * Opens the path to reach the link's target, then reads attributes, type and size from that one
 * handle, which closes itself on every return.
 */
#include "base/file_status.h"
#include "base/open_for_query_win32.h"

#include <windows.h>

namespace brenvik {

std::optional<FileStatus> file_status(const std::string& path) {
    const UniqueHandle file = open_for_query(path);
    if (!file.valid()) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(file.get(), &information) == 0) {
        return std::nullopt;
    }
    FileStatus status;
    status.directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Pipes and consoles have another file type than disk.
    status.regular_file = GetFileType(file.get()) == FILE_TYPE_DISK && !status.directory &&
                          (information.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301.
    status.size =
        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    return status;
}

} // namespace brenvik
