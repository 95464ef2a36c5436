#include "standin_tool.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

namespace brenvik::standin {
namespace {

// Converts in two passes, the first only measuring. Empty text measures 0 and gives an empty
// string.
std::string utf8_of_valid_utf16(std::wstring_view text) {
    const int wide_length = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), wide_length, nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wide_length, converted.data(), length, nullptr,
                        nullptr);
    return converted;
}

// UTF-8, but for an unpaired surrogate, which Windows lets a file name hold and which UTF-8
// cannot spell: it keeps the three bytes WTF-8 gives it, where WideCharToMultiByte would put
// U+FFFD, so that echo-args and args-to show the very name the tool was handed.
std::string utf8(std::wstring_view text) {
    std::string converted;
    // First unit not yet converted; everything from here to i is valid UTF-16 and is converted in
    // one run.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t unit = text[i];
        if (IS_HIGH_SURROGATE(unit) && i + 1 < text.size() && IS_LOW_SURROGATE(text[i + 1])) {
            // Steps over the low half, which the next round would otherwise take for an unpaired
            // surrogate.
            ++i;
        } else if (IS_HIGH_SURROGATE(unit) || IS_LOW_SURROGATE(unit)) {
            converted += utf8_of_valid_utf16(text.substr(start, i - start));
            // Spreads the unit's 16 bits over three bytes as 4, 6 and 6: 0xD800 becomes ED A0 80.
            converted += static_cast<char>(0xE0 | (unit >> 12));
            converted += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            converted += static_cast<char>(0x80 | (unit & 0x3F));
            start = i + 1;
        }
    }
    return converted + utf8_of_valid_utf16(text.substr(start));
}

std::wstring wide(std::string_view text) {
    const int length = static_cast<int>(text.size());
    const int wide_length = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring converted(static_cast<std::size_t>(wide_length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, converted.data(), wide_length);
    return converted;
}

// Repeats until nothing is left, since one WriteFile may take only part. Empty input succeeds
// without touching the handle.
bool write_all(HANDLE handle, std::string_view bytes) {
    while (!bytes.empty()) {
        // The cap keeps the size within a DWORD: 2.5 MiB goes out as 1, 1 and 0.5 MiB.
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        DWORD written = 0;
        // A write that succeeds with 0 bytes counts as failure, or the loop might never end.
        if (!WriteFile(handle, bytes.data(), piece, &written, nullptr) || written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

} // namespace

bool write_stream(Stream stream, std::string_view bytes) {
    return write_all(GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE),
                     bytes);
}

bool write_file(const std::string& path, std::string_view contents) {
    const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool written = write_all(file, contents);
    // CloseHandle stands first so that the file is closed even after a failed write.
    return CloseHandle(file) && written;
}

void exit_with(std::uint32_t code) {
    ExitProcess(code);
}

std::uint64_t own_process_id() {
    return GetCurrentProcessId();
}

bool start_copy(const std::string&, const std::vector<std::string>& arguments) {
    std::wstring own_path(32768, L'\0');
    // The call returns the length without the terminator, which cuts the buffer to the path
    // itself.
    own_path.resize(
        GetModuleFileNameW(nullptr, own_path.data(), static_cast<DWORD>(own_path.size())));
    std::wstring line = L"\"" + own_path + L"\"";
    for (const std::string& argument : arguments) {
        // Arguments are quoted but not escaped, so a quote or a trailing backslash in one would
        // change how the copy splits its line.
        line += L" \"" + wide(argument) + L"\"";
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // CreateProcessW passes on only handles marked inheritable, even when told to inherit.
    for (const HANDLE handle : {startup.hStdOutput, startup.hStdError}) {
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    PROCESS_INFORMATION started{};
    // The command line must be a writable buffer, because CreateProcessW may modify it.
    if (!CreateProcessW(own_path.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &started)) {
        return false;
    }
    // Closing these handles only gives up this process's hold on them; the copy runs on.
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

bool release_streams() {
    const HANDLE null_device =
        CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (null_device == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool released = true;
    for (const DWORD stream : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        // `released` comes last so that a failure on output does not skip error. The null device
        // stays open, as both streams now use it.
        released =
            CloseHandle(GetStdHandle(stream)) && SetStdHandle(stream, null_device) && released;
    }
    return released;
}

bool write_to(std::uint64_t number) {
    return write_all(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number)), "leak");
}

// Windows lists no handles of a process short of its undocumented native calls.
std::optional<std::vector<std::uint64_t>> open_descriptors() {
    return std::nullopt;
}

// The null device is a character device that, unlike a console, has no console mode.
std::string describe_input() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        return "closed";
    }
    DWORD mode = 0;
    return GetFileType(input) == FILE_TYPE_CHAR && !GetConsoleMode(input, &mode) ? "null device"
                                                                                 : "something else";
}

bool write_into_broken_pipe() {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, nullptr, 0)) {
        return false;
    }
    // Must come before the write: with no reader left, WriteFile fails instead of filling the
    // pipe's buffer.
    CloseHandle(read_end);
    DWORD written = 0;
    const bool went_through = WriteFile(write_end, "x", 1, &written, nullptr) && written == 1;
    CloseHandle(write_end);
    return went_through;
}

} // namespace brenvik::standin

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    // Starts at 0 because run() expects the program's own name first.
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(brenvik::standin::utf8(argv[i]));
    }
    return brenvik::standin::run(arguments);
}
