/*
 * Answers the tool search's questions through the wide Windows calls and gives the results as
 * UTF-8. The three calls that fill a buffer share one pattern: on success they return the length
 * without the terminator, and when the buffer is too small they return the size needed with it. A
 * result below the buffer's size therefore means success, and any other sets the size for the next
 * try.
 */
#include "base/open_for_query_win32.h"
#include "base/path_form.h"
#include "base/wide_text.h"
#include "tools/file_probe.h"

#include <string_view>
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

namespace brenvik::file_probe {

namespace {

// GetFinalPathNameByHandleW answers in the extended form: "\\?\C:\dir" for a drive,
// "\\?\UNC\server\share\dir" for a network path. The program shows the usual form.
std::string without_extended_prefix(std::string path) {
    constexpr std::string_view unc = "\\\\?\\UNC\\";
    constexpr std::string_view extended = "\\\\?\\";
    if (path.starts_with(unc)) {
        // Cuts the eight characters of the prefix and puts two backslashes back:
        // "\\?\UNC\server\share" becomes "\\server\share".
        return "\\\\" + path.substr(unc.size());
    }
    // Only a drive path is still valid without the prefix; other extended forms, such as
    // "\\?\Volume{...}\", keep it.
    if (path.starts_with(extended) &&
        has_drive(std::string_view(path).substr(extended.size()), PathStyle::Windows)) {
        return path.substr(extended.size());
    }
    return path;
}

} // namespace

// Windows has no executable permission; whether a file can be started shows only when
// it is started.
bool is_executable_file(const std::string& path) {
    return is_regular_file(path);
}

std::optional<std::string> resolved_path(const std::string& path) {
    const UniqueHandle file = open_for_query(path);
    if (!file.valid()) {
        return std::nullopt;
    }
    std::wstring final_path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(file.get(), final_path.data(),
                                      static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            return std::nullopt;
        }
        if (length < final_path.size()) {
            final_path.resize(length);
            return without_extended_prefix(utf8_from_wide(final_path));
        }
        // A path of 300 characters returns 301 at first; the second call then returns 300, which
        // is below 301 and ends the loop.
        final_path.resize(length);
    }
}

std::string program_path(const char*) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) {
        return {};
    }
    // The array and its strings are one block that LocalFree releases, so the text is copied out
    // first.
    std::string path = count > 0 ? utf8_from_wide(arguments[0]) : std::string();
    LocalFree(arguments);
    return path;
}

std::optional<std::string> working_directory() {
    std::wstring directory(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data());
        if (length == 0) {
            return std::nullopt;
        }
        if (length < directory.size()) {
            directory.resize(length);
            return utf8_from_wide(directory);
        }
        // Loops instead of trying just twice, since the working directory can change to a longer
        // one between the calls.
        directory.resize(length);
    }
}

std::optional<std::string> search_path_variable() {
    std::wstring value(1024, L'\0');
    for (;;) {
        // An empty variable also gives length 0, so the error code has to tell it from an unset
        // one. Clearing it first keeps an older ERROR_ENVVAR_NOT_FOUND from being taken for this
        // call's answer.
        SetLastError(ERROR_SUCCESS);
        const DWORD length =
            GetEnvironmentVariableW(L"PATH", value.data(), static_cast<DWORD>(value.size()));
        if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            return std::nullopt;
        }
        if (length < value.size()) {
            value.resize(length);
            return utf8_from_wide(value);
        }
        value.resize(length);
    }
}

} // namespace brenvik::file_probe
