#include "base/unique_handle_win32.h"
#include "base/wide_text.h"
#include "process/output_handover.h"
#include "process/process_start_win32.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>
#include <windows.h>

namespace brenvik {

namespace {

// One inherited reading end. The ends are the runner's overlapped named pipes, so they are
// read with ReadFileEx, whose completion routines let one thread read both.
struct ReadPipe {
    HANDLE pipe = nullptr;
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

std::uint64_t number_of(HANDLE handle) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
}

// A copy of `handle` that a started process can inherit, or the error.
std::variant<UniqueHandle, DWORD> inheritable_copy(HANDLE handle) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
        return GetLastError();
    }
    return UniqueHandle(copy);
}

DWORD milliseconds_until(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<DWORD>(std::clamp<std::int64_t>(left.count(), 0, INFINITE - 1));
}

} // namespace

std::variant<OutputHandover, std::string>
OutputHandover::start(const std::string& reader, NativeEnd output, NativeEnd error,
                      const OutputLock& held, std::chrono::steady_clock::time_point deadline,
                      std::optional<NativeEnd> job) {
    const auto failure = [&reader](DWORD code) { return reader + ": " + system_message(code); };
    const std::optional<std::wstring> reader_path = wide_from_utf8(reader);
    if (!reader_path) {
        return reader + ": the path is not valid UTF-8.";
    }
    // The lifeline: only the reader's end is inheritable, so that it breaks once this
    // program's end is closed.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE reader_end = nullptr;
    HANDLE program_end = nullptr;
    if (!CreatePipe(&reader_end, &program_end, &inheritable, 0)) {
        return failure(GetLastError());
    }
    const UniqueHandle reader_end_owner(reader_end);
    UniqueHandle program_end_owner(program_end);
    SetHandleInformation(program_end, HANDLE_FLAG_INHERIT, 0);

    std::vector<UniqueHandle> copies;
    const auto copy = [&copies](HANDLE handle) -> std::optional<DWORD> {
        std::variant<UniqueHandle, DWORD> made = inheritable_copy(handle);
        if (const DWORD* code = std::get_if<DWORD>(&made)) {
            return *code;
        }
        copies.push_back(std::get<UniqueHandle>(std::move(made)));
        return std::nullopt;
    };
    HandedOverRun told;
    for (const auto& [handle, number] :
         {std::pair{output, &told.output}, std::pair{error, &told.error}}) {
        if (const std::optional<DWORD> code = copy(handle)) {
            return failure(*code);
        }
        *number = number_of(copies.back().get());
    }
    told.lifeline = number_of(reader_end);
    for (const auto& [handle, number] :
         {std::pair{held.end(), &told.lock}, std::pair{job, &told.job}}) {
        if (handle) {
            if (const std::optional<DWORD> code = copy(*handle)) {
                return failure(*code);
            }
            *number = number_of(copies.back().get());
        }
    }
    told.milliseconds_left = milliseconds_until(deadline);

    std::wstring line = L'"' + *reader_path + L'"';
    for (const std::string& argument : reader_arguments(told)) {
        line += L' ' + std::wstring(argument.begin(), argument.end());
    }
    std::vector<HANDLE> handles = {reader_end};
    for (const UniqueHandle& handed : copies) {
        handles.push_back(handed.get());
    }
    // No standard handles: the reader writes nothing, and one holding this program's output
    // pipe would keep whoever reads that pipe waiting for the tool as well.
    const std::variant<UniqueHandle, DWORD> started =
        start_process(*reader_path, line, StandardHandles{}, std::move(handles));
    if (const DWORD* code = std::get_if<DWORD>(&started)) {
        return failure(*code);
    }
    return OutputHandover(program_end_owner.release());
}

// The run's job, which the reader was handed, tells it what to end at the deadline.
void OutputHandover::tool_started(std::int64_t) {}

int read_handed_over_output(const std::vector<std::string>& arguments) {
    const std::optional<HandedOverRun> run = handed_over_run(arguments);
    if (!run) {
        return 2;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(run->milliseconds_left);

    // Nothing is ever written on the lifeline: the read ends when the program's end closes.
    char nothing = 0;
    DWORD count = 0;
    while (ReadFile(handle_numbered(run->lifeline), &nothing, 1, &count, nullptr)) {
    }

    std::array<ReadPipe, 2> pipes;
    pipes[0].pipe = handle_numbered(run->output);
    pipes[1].pipe = handle_numbered(run->error);
    for (ReadPipe& pipe : pipes) {
        pipe.read_next();
    }
    bool limit_passed = false;
    while (std::any_of(pipes.begin(), pipes.end(), [](const ReadPipe& p) { return p.open; })) {
        const DWORD woken = SleepEx(limit_passed ? INFINITE : milliseconds_until(deadline), TRUE);
        if (woken == 0 && !limit_passed) {
            // The run's time limit: its tool and what the tool started end, as the program
            // would have ended them.
            limit_passed = true;
            if (run->job) {
                TerminateJobObject(handle_numbered(*run->job), ERROR_TIMEOUT);
            }
        }
    }
    return std::all_of(pipes.begin(), pipes.end(), [](const ReadPipe& p) { return p.at_end; }) ? 0
                                                                                               : 1;
}

} // namespace brenvik
