#include "base/file_status.h"
#include "base/unique_handle_win32.h"
#include "base/wide_text.h"

#include <windows.h>

namespace brenvik {

UniqueHandle open_for_query(const std::string& path) {
    const std::optional<std::wstring> wide = wide_from_utf8(path);
    if (!wide || wide->empty()) {
        return UniqueHandle();
    }
    return UniqueHandle(CreateFileW(wide->c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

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
    status.regular_file = GetFileType(file.get()) == FILE_TYPE_DISK && !status.directory &&
                          (information.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    status.size =
        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    return status;
}

} // namespace brenvik
