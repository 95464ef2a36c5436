#include "base/listed_status_win32.h"
#include "base/path_form.h"
#include "base/wide_text.h"
#include "browser/directory_reader.h"

#include <windows.h>

namespace brenvik {

namespace {

ListFailure failure_from(DWORD error) {
    return {error == ERROR_ACCESS_DENIED ? ListFailure::Kind::PermissionDenied
                                         : ListFailure::Kind::Other,
            system_message(error)};
}

} // namespace

ListResult list_directory(const std::string& path) {
    // "dir\*", "C:\*" at a root, "C:*" for the working directory of drive C.
    const std::optional<std::wstring> pattern =
        wide_from_wtf8(join_path(path, "*", PathStyle::Windows));
    if (!pattern) {
        return ListFailure{ListFailure::Kind::Other, "The path is not valid UTF-8."};
    }
    WIN32_FIND_DATAW entry{};
    const HANDLE search =
        FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
    std::vector<ListedEntry> entries;
    if (search == INVALID_HANDLE_VALUE) {
        // An empty root has not even "." and "..".
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return entries;
        }
        return failure_from(error);
    }
    do {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L"..") {
            entries.push_back({wtf8_from_wide(name), listed_status(entry)});
        }
    } while (FindNextFileW(search, &entry));
    const DWORD end = GetLastError();
    FindClose(search);
    if (end != ERROR_NO_MORE_FILES) {
        return failure_from(end);
    }
    return entries;
}

} // namespace brenvik
