#include "process/output_handover_win32.h"

#include "base/wide_text.h"
#include "process/deadline.h"
#include "process/output_handover.h"
#include "process/process_start_win32.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace brenvik {

namespace {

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

} // namespace

std::variant<OutputHandover, std::string>
OutputHandover::start(const std::string& reader, HANDLE output, HANDLE error,
                      const OutputLock& held, std::chrono::steady_clock::time_point deadline,
                      std::optional<HANDLE> job, std::string_view session_reason) {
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
    UniqueHandle reader_end_owner(reader_end);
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
    told.milliseconds_left = time_left(deadline).count();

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
    std::variant<StartedProcess, DWORD> started =
        start_process(*reader_path, line, StandardHandles{}, std::move(handles));
    if (const DWORD* code = std::get_if<DWORD>(&started)) {
        return failure(*code);
    }
    // Only the reader holds its end now, so that a write finds the lifeline broken rather
    // than waiting for good where the reader is gone already.
    reader_end_owner.reset();
    OutputHandover handover(std::get<StartedProcess>(started).process.release(),
                            program_end_owner.release());
    // The reason goes first, as a 32-bit length and its bytes: the reader reads all that
    // comes until the lifeline breaks, so the write does not wait on it for long.
    std::string framed(sizeof(std::uint32_t), '\0');
    const auto length = static_cast<std::uint32_t>(session_reason.size());
    std::memcpy(framed.data(), &length, sizeof(length));
    framed += session_reason;
    if (const std::optional<DWORD> code = handover.send(framed)) {
        return failure(*code);
    }
    return handover;
}

std::optional<DWORD> OutputHandover::send(std::string_view bytes) {
    DWORD written = 0;
    const BOOL sent = WriteFile(lifeline_.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                                &written, nullptr);
    if (!sent || written != bytes.size()) {
        // A short write sets no error of its own.
        return sent ? ERROR_WRITE_FAULT : GetLastError();
    }
    return std::nullopt;
}

// The number goes over the lifeline as the bytes of a 64-bit number, after the reason.
std::optional<DWORD> OutputHandover::tool_started(HANDLE tool_process) {
    HANDLE in_reader = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), tool_process, reader_.get(), &in_reader,
                         SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                         0)) {
        return GetLastError();
    }
    std::array<char, sizeof(std::uint64_t)> number{};
    const std::uint64_t value = number_of(in_reader);
    std::memcpy(number.data(), &value, sizeof(value));
    if (const std::optional<DWORD> code = send({number.data(), number.size()})) {
        // Closes the copy in the reader, which would otherwise hold a process it knows
        // nothing of.
        DuplicateHandle(reader_.get(), in_reader, nullptr, nullptr, 0, FALSE,
                        DUPLICATE_CLOSE_SOURCE);
        return code;
    }
    return std::nullopt;
}

} // namespace brenvik
