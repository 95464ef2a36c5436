// A tool whose behaviour the test spells out in its arguments, carried out in order:
//   out=TEXT, err=TEXT    write TEXT (UTF-8) to standard output or standard error
//   outfill=N, errfill=N  write N bytes to that stream
//   sleep=MS              wait that many milliseconds
//   exit=CODE             end at once with CODE, an unsigned 32-bit number
//   pidfile=PATH          write this process's id to PATH
//   spawn=N               start a copy of this program with the next N arguments (no
//                         quotes or trailing backslashes in them), which inherits every
//                         inheritable handle, the standard ones included; go on after them
//   write-handle=NUMBER   write to the handle with that number, then print "written" or
//                         "refused" on standard output
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <windows.h>

namespace {

std::string utf8(std::wstring_view text) {
    const int wide_length = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), wide_length, nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wide_length, converted.data(), length, nullptr,
                        nullptr);
    return converted;
}

bool write_all(HANDLE handle, std::string_view bytes) {
    DWORD written = 0;
    return WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

unsigned long long number(std::wstring_view text) {
    return std::wcstoull(std::wstring(text).c_str(), nullptr, 10);
}

bool spawn_copy(wchar_t** arguments, int count) {
    wchar_t own_path[MAX_PATH];
    GetModuleFileNameW(nullptr, own_path, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(own_path) + L"\"";
    for (int i = 0; i < count; ++i) {
        line += L" \"" + std::wstring(arguments[i]) + L"\"";
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE handle : {startup.hStdOutput, startup.hStdError}) {
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(own_path, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &started)) {
        return false;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    for (int i = 1; i < argc; ++i) {
        const std::wstring_view argument = argv[i];
        const std::size_t equals = argument.find(L'=');
        const std::wstring_view action = argument.substr(0, equals);
        const std::wstring_view value =
            equals == std::wstring_view::npos ? std::wstring_view() : argument.substr(equals + 1);
        bool ok = true;
        if (action == L"out" || action == L"err") {
            ok = write_all(action == L"out" ? output : error, utf8(value));
        } else if (action == L"outfill" || action == L"errfill") {
            ok = write_all(action == L"outfill" ? output : error,
                           std::string(static_cast<std::size_t>(number(value)), '.'));
        } else if (action == L"sleep") {
            Sleep(static_cast<DWORD>(number(value)));
        } else if (action == L"exit") {
            ExitProcess(static_cast<UINT>(number(value)));
        } else if (action == L"pidfile") {
            const HANDLE file = CreateFileW(std::wstring(value).c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            ok = file != INVALID_HANDLE_VALUE &&
                 write_all(file, std::to_string(GetCurrentProcessId())) && CloseHandle(file);
        } else if (action == L"spawn") {
            const int count = static_cast<int>(number(value));
            ok = i + count < argc && spawn_copy(argv + i + 1, count);
            i += count;
        } else if (action == L"write-handle") {
            const auto handle =
                reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number(value)));
            ok = write_all(output, write_all(handle, "leak") ? "written" : "refused");
        } else {
            ok = false;
        }
        if (!ok) {
            write_all(error, "scripted_tool: cannot carry out " + utf8(argument));
            return 125;
        }
    }
    return 0;
}
