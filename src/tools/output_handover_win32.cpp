#include "base/unique_handle_win32.h"
#include "base/wide_text.h"
#include "tools/inherited_handles_win32.h"
#include "tools/output_handover.h"
#include "tools/running_output.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

namespace brenvik {

namespace {

std::wstring own_program() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring reader_beside(const std::wstring& program) {
    const std::size_t slash = program.find_last_of(L"\\/");
    const std::string_view name = OUTPUT_READER_NAME;
    return program.substr(0, slash == std::wstring::npos ? 0 : slash + 1) +
           std::wstring(name.begin(), name.end());
}

// Starts the reader with copies of every run's handles, whose numbers it learns from its
// command line: inherited handles keep them.
std::optional<std::string> start_reader(const std::vector<RunningOutput<HANDLE>::Run>& runs) {
    std::vector<UniqueHandle> copies;
    std::wstring line;
    for (const auto& run : runs) {
        HandedOverRun told;
        for (std::size_t k = 0; k < run.size(); ++k) {
            HANDLE copy = nullptr;
            if (!DuplicateHandle(GetCurrentProcess(), run[k], GetCurrentProcess(), &copy, 0, TRUE,
                                 DUPLICATE_SAME_ACCESS)) {
                return system_message(GetLastError());
            }
            copies.emplace_back(copy);
            (k < 2 ? told.pipes : told.held)
                .push_back(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(copy)));
        }
        const std::string argument = reader_argument(told);
        line += L' ' + std::wstring(argument.begin(), argument.end());
    }
    const std::wstring program = own_program();
    if (program.empty()) {
        return system_message(GetLastError());
    }
    const std::wstring reader = reader_beside(program);
    line = L'"' + reader + L'"' + line;
    std::vector<HANDLE> handles;
    for (const UniqueHandle& copy : copies) {
        handles.push_back(copy.get());
    }
    auto inherited = InheritedHandles::make(std::move(handles));
    if (const DWORD* error = std::get_if<DWORD>(&inherited)) {
        return system_message(*error);
    }
    // No standard handles: the reader writes nothing, and one holding this program's output
    // pipe would keep whoever reads that pipe waiting for the tools as well.
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.lpAttributeList = std::get<std::unique_ptr<InheritedHandles>>(inherited)->list();
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(reader.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                        &startup.StartupInfo, &started)) {
        return utf8_from_wide(reader) + ": " + system_message(GetLastError());
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return std::nullopt;
}

// One inherited reading end. The ends are the runner's overlapped named pipes, so they are
// read with ReadFileEx, whose completion routines let one thread read any number of them.
struct ReadPipe {
    HANDLE pipe = nullptr;
    std::size_t run = 0;
    OVERLAPPED overlapped{};
    std::array<char, 65536> buffer;
    bool open = true;
    bool at_end = false;

    void read_next();
};

void CALLBACK read_done(DWORD error, DWORD, LPOVERLAPPED overlapped) {
    // ReadFileEx leaves hEvent to the caller, who keeps the pipe's own record there.
    auto* const read = static_cast<ReadPipe*>(overlapped->hEvent);
    if (error != ERROR_SUCCESS) {
        read->open = false;
        read->at_end = error == ERROR_BROKEN_PIPE;
        return;
    }
    read->read_next();
}

void ReadPipe::read_next() {
    overlapped = OVERLAPPED{};
    overlapped.hEvent = this;
    if (!ReadFileEx(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &overlapped,
                    read_done)) {
        open = false;
        at_end = GetLastError() == ERROR_BROKEN_PIPE;
    }
}

HANDLE handle_numbered(std::uint64_t number) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number));
}

} // namespace

std::optional<std::string> hand_over_running_output() {
    return RunningOutput<HANDLE>::instance().hand_over(
        [](const std::vector<RunningOutput<HANDLE>::Run>& runs) -> std::optional<std::string> {
            if (runs.empty()) {
                return std::nullopt;
            }
            return start_reader(runs);
        });
}

int read_handed_over_output(const std::vector<std::string>& arguments) {
    std::vector<HandedOverRun> runs;
    for (const std::string& argument : arguments) {
        std::optional<HandedOverRun> run = handed_over_run(argument);
        if (!run) {
            return 2;
        }
        runs.push_back(std::move(*run));
    }
    std::vector<ReadPipe> pipes(runs.size() * 2);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        for (std::size_t k = 0; k < 2; ++k) {
            pipes[2 * r + k].pipe = handle_numbered(runs[r].pipes[k]);
            pipes[2 * r + k].run = r;
            pipes[2 * r + k].read_next();
        }
    }
    std::vector<bool> released(runs.size(), false);
    for (;;) {
        // A run's pipes are at their end once its tool and whatever it started have closed
        // them; what it held goes then, not when the last run ends.
        for (std::size_t r = 0; r < runs.size(); ++r) {
            if (!released[r] && !pipes[2 * r].open && !pipes[2 * r + 1].open) {
                released[r] = true;
                for (const std::uint64_t held : runs[r].held) {
                    CloseHandle(handle_numbered(held));
                }
            }
        }
        if (std::none_of(pipes.begin(), pipes.end(), [](const ReadPipe& p) { return p.open; })) {
            break;
        }
        SleepEx(INFINITE, TRUE);
    }
    return std::all_of(pipes.begin(), pipes.end(), [](const ReadPipe& p) { return p.at_end; }) ? 0
                                                                                               : 1;
}

} // namespace brenvik
