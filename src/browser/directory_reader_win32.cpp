#include "browser/directory_reader.h"
#include "tools/file_status.h"
#include "tools/wide_text.h"

#include <windows.h>

namespace brenvik {

namespace {

ListFailure failure_from(DWORD error) {
    return {error == ERROR_ACCESS_DENIED ? ListFailure::Kind::PermissionDenied
                                         : ListFailure::Kind::Other,
            system_message(error)};
}

// The pattern for every entry of `path`: "dir\*", "C:\*" at a root, "C:*" for the
// working directory of drive C.
std::wstring every_entry_of(std::wstring path) {
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/' &&
        !(path.size() == 2 && path[1] == L':')) {
        path += L'\\';
    }
    return path + L'*';
}

class Win32DirectoryReader final : public DirectoryReader {
public:
    bool is_directory(const std::string& path) const override {
        const std::optional<FileStatus> status = file_status(path);
        return status && status->directory;
    }

    ListResult list(const std::string& path) const override {
        const std::optional<std::wstring> wide = wide_from_utf8(path);
        if (!wide) {
            return ListFailure{ListFailure::Kind::Other, "The path is not valid UTF-8."};
        }
        WIN32_FIND_DATAW entry{};
        const HANDLE search =
            FindFirstFileExW(every_entry_of(*wide).c_str(), FindExInfoBasic, &entry,
                             FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        std::vector<std::string> names;
        if (search == INVALID_HANDLE_VALUE) {
            // An empty root has not even "." and "..".
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND) {
                return names;
            }
            return failure_from(error);
        }
        do {
            const std::wstring_view name = entry.cFileName;
            if (name != L"." && name != L"..") {
                names.push_back(utf8_from_wide(name));
            }
        } while (FindNextFileW(search, &entry));
        const DWORD end = GetLastError();
        FindClose(search);
        if (end != ERROR_NO_MORE_FILES) {
            return failure_from(end);
        }
        return names;
    }

    bool is_regular_file(const std::string& path) const override {
        const std::optional<FileStatus> status = file_status(path);
        return status && status->regular_file;
    }

    std::optional<std::uint64_t> file_size(const std::string& path) const override {
        const std::optional<FileStatus> status = file_status(path);
        if (!status) {
            return std::nullopt;
        }
        return status->size;
    }
};

} // namespace

const DirectoryReader& system_directory_reader() {
    static const Win32DirectoryReader reader;
    return reader;
}

} // namespace brenvik
