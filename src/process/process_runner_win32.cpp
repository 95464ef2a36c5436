#include "base/unique_handle_win32.h"
#include "base/wide_text.h"
#include "process/deadline.h"
#include "process/output_handover.h"
#include "process/process_runner.h"
#include "process/process_spawn.h"
#include "process/process_start_win32.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>
#include <windows.h>

namespace brenvik {
namespace {

ProcessFailure other_failure(std::string description) {
    return ProcessFailure{ProcessFailure::Kind::Other, std::move(description)};
}

// The system's text, with the program's name where the text has a place for it ("%1 is
// not a valid Win32 application.").
ProcessFailure start_failure(DWORD error, const std::string& program) {
    std::string text = system_message(error);
    for (std::size_t at = text.find("%1"); at != std::string::npos;
         at = text.find("%1", at + program.size())) {
        text.replace(at, 2, program);
    }
    return other_failure(std::move(text));
}

// Appends `argument` so that the C runtime, splitting the command line again, gives it
// back unchanged: backslashes are doubled only where a quote follows them, the
// argument's own or the closing one.
void append_argument(std::wstring& line, std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

struct CommandLine {
    std::wstring program;
    std::wstring line;
};

std::variant<CommandLine, ProcessFailure> command_line(const std::vector<std::string>& argv) {
    CommandLine command;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        std::optional<std::wstring> wide = wide_from_utf8(argv[i]);
        if (!wide) {
            return other_failure("An argument is not valid UTF-8.");
        }
        if (i == 0) {
            // The runtime takes the program's name up to the next quote without any
            // escapes, and a file name cannot hold a quote.
            command.line = L'"' + *wide + L'"';
            command.program = std::move(*wide);
        } else {
            command.line += L' ';
            append_argument(command.line, *wide);
        }
    }
    return command;
}

struct Pipe {
    UniqueHandle read_end;  // ours, overlapped
    UniqueHandle write_end; // the child's, inheritable
};

std::atomic<unsigned> pipe_serial{0};

// When this process started: with its id, it names this process among every process that
// has run since the system started, so a pipe name cannot be one that the output reader of
// an ended process with the same id still holds.
std::uint64_t own_start_time() {
    FILETIME created{};
    FILETIME ended{};
    FILETIME kernel{};
    FILETIME user{};
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// Anonymous pipes cannot be read with overlapped I/O, so each stream gets a named pipe of
// its own with a name no other run uses.
std::variant<Pipe, DWORD> output_pipe() {
    static const std::wstring prefix = L"\\\\.\\pipe\\brenvik-" +
                                       std::to_wstring(GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(own_start_time()) + L"-";
    const std::wstring name = prefix + std::to_wstring(pipe_serial.fetch_add(1));
    Pipe pipe;
    pipe.read_end.reset(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0, nullptr));
    if (!pipe.read_end.valid()) {
        return GetLastError();
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    pipe.write_end.reset(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!pipe.write_end.valid()) {
        return GetLastError();
    }
    return pipe;
}

// The child reads what this program reads; a program without a console has no standard
// input to hand on, and its child then reads an empty one.
std::variant<UniqueHandle, DWORD> child_input() {
    const HANDLE own = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE copy = nullptr;
    if (own != nullptr && own != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                        DUPLICATE_SAME_ACCESS)) {
        return UniqueHandle(copy);
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    UniqueHandle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!nul.valid()) {
        return GetLastError();
    }
    return nul;
}

// One captured stream, read with overlapped I/O so that a single loop can wait for both
// streams, the child's exit and the time limit at once. Everything it needs is allocated
// on construction, before the child starts: once a child runs, running out of memory must
// not end the run while the child is left behind.
class StreamReader {
public:
    StreamReader() : buffer_(65536) {}
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;
    // The system writes into the buffer and the OVERLAPPED until a read has finished.
    ~StreamReader() { abandon(); }

    std::optional<DWORD> open(HANDLE pipe) {
        pipe_ = pipe;
        event_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!event_.valid()) {
            return GetLastError();
        }
        overlapped_.hEvent = event_.get();
        return start_read();
    }

    bool ended() const { return ended_; }
    HANDLE event() const { return event_.get(); }
    std::string& collected() { return collected_; }
    void drop_collected() { std::string().swap(collected_); }

    // Called once the event is set; afterwards arrived() holds what the read brought, which
    // stays there until start_read.
    std::optional<DWORD> finish_read() {
        pending_ = false;
        arrived_ = 0;
        DWORD count = 0;
        if (!GetOverlappedResult(pipe_, &overlapped_, &count, FALSE)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE) {
                ended_ = true;
                return std::nullopt;
            }
            return error;
        }
        arrived_ = count;
        return std::nullopt;
    }

    std::string_view arrived() const { return {buffer_.data(), arrived_}; }

    // A read that completes at once sets the event all the same, so it is picked up by
    // the wait like any other.
    std::optional<DWORD> start_read() {
        if (ReadFile(pipe_, buffer_.data(), static_cast<DWORD>(buffer_.size()), nullptr,
                     &overlapped_)) {
            pending_ = true;
            return std::nullopt;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_IO_PENDING) {
            pending_ = true;
            return std::nullopt;
        }
        if (error == ERROR_BROKEN_PIPE) {
            ended_ = true;
            return std::nullopt;
        }
        return error;
    }

private:
    void abandon() {
        if (pending_) {
            CancelIoEx(pipe_, &overlapped_);
            DWORD count = 0;
            GetOverlappedResult(pipe_, &overlapped_, &count, TRUE);
            pending_ = false;
        }
    }

    HANDLE pipe_ = nullptr;
    UniqueHandle event_;
    OVERLAPPED overlapped_{};
    std::vector<char> buffer_;
    std::size_t arrived_ = 0;
    std::string collected_;
    bool pending_ = false;
    bool ended_ = false;
};

// Kills the child and what it started (the run's job), and waits for the child.
void stop_child(HANDLE process, HANDLE job) {
    if (job != nullptr) {
        TerminateJobObject(job, ERROR_TIMEOUT);
    }
    TerminateProcess(process, ERROR_TIMEOUT);
    WaitForSingleObject(process, INFINITE);
}

ProcessResult collect(HANDLE process, HANDLE job, StreamReader& output, StreamReader& error,
                      std::chrono::steady_clock::time_point deadline, ChunkAppender append) {
    const std::array<StreamReader*, 2> streams = {&output, &error};
    bool exited = false;
    bool timed_out = false;
    // Nothing in the loop allocates, so nothing but the appender throws there; once it has,
    // the output is dropped as it arrives and the run ends as a failure when the child has.
    std::optional<DWORD> system_error;
    std::optional<std::string> collect_failure;
    while (!(output.ended() && error.ended() && exited)) {
        std::array<HANDLE, 3> waited{};
        std::array<StreamReader*, 3> owners{};
        DWORD count = 0;
        for (StreamReader* stream : streams) {
            if (!stream->ended()) {
                owners[count] = stream;
                waited[count++] = stream->event();
            }
        }
        if (!exited) {
            waited[count++] = process;
        }
        const std::chrono::milliseconds left = time_left(deadline);
        if (left.count() == 0) {
            timed_out = true;
            break;
        }
        const DWORD timeout =
            static_cast<DWORD>(std::min<std::int64_t>(left.count(), INFINITE - 1));
        const DWORD woken = WaitForMultipleObjects(count, waited.data(), FALSE, timeout);
        if (woken == WAIT_TIMEOUT) {
            timed_out = true;
            break;
        }
        if (woken >= WAIT_OBJECT_0 + count) {
            system_error = GetLastError();
            break;
        }
        StreamReader* const stream = owners[woken - WAIT_OBJECT_0];
        if (stream == nullptr) {
            exited = true;
            continue;
        }
        system_error = stream->finish_read();
        if (!system_error && !collect_failure && !stream->arrived().empty()) {
            try {
                append(stream->collected(), stream->arrived());
            } catch (...) {
                collect_failure.emplace(current_exception_text());
                output.drop_collected();
                error.drop_collected();
            }
        }
        if (!system_error && !stream->ended()) {
            system_error = stream->start_read();
        }
        if (system_error) {
            break;
        }
    }
    if (timed_out || system_error) {
        stop_child(process, job);
        if (timed_out) {
            return ProcessFailure{ProcessFailure::Kind::TimedOut, ""};
        }
        return other_failure(system_message(*system_error));
    }
    DWORD exit_code = 0;
    if (!GetExitCodeProcess(process, &exit_code)) {
        return other_failure(system_message(GetLastError()));
    }
    if (collect_failure) {
        return other_failure(std::move(*collect_failure));
    }
    return ProcessOutput{std::move(output.collected()), std::move(error.collected()), exit_code};
}

} // namespace

ProcessResult spawn_and_collect(const std::vector<std::string>& argv,
                                std::chrono::steady_clock::time_point deadline,
                                ChunkAppender append, const OutputLock& held,
                                const std::optional<std::string>& reader) {
    std::variant<CommandLine, ProcessFailure> command = command_line(argv);
    if (auto* refused = std::get_if<ProcessFailure>(&command)) {
        return *refused;
    }
    auto& [program, line] = std::get<CommandLine>(command);

    std::variant<Pipe, DWORD> output = output_pipe();
    std::variant<Pipe, DWORD> error = output_pipe();
    std::variant<UniqueHandle, DWORD> input = child_input();
    for (const DWORD* code :
         {std::get_if<DWORD>(&output), std::get_if<DWORD>(&error), std::get_if<DWORD>(&input)}) {
        if (code != nullptr) {
            return other_failure(system_message(*code));
        }
    }
    Pipe& output_pipe_ends = std::get<Pipe>(output);
    Pipe& error_pipe_ends = std::get<Pipe>(error);
    UniqueHandle& input_handle = std::get<UniqueHandle>(input);

    // What the tool starts goes into the run's job, so that the time limit ends it too: the
    // real tool behind a launcher must not write on after the run has failed. The job does
    // not end its processes when it is closed, so a tool outlives a program ended by force.
    const UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    // Breaks its lifeline when the run is over.
    OutputHandover handover;
    if (reader) {
        std::optional<NativeEnd> handed_job;
        if (job.valid()) {
            handed_job = job.get();
        }
        auto handed =
            OutputHandover::start(*reader, output_pipe_ends.read_end.get(),
                                  error_pipe_ends.read_end.get(), held, deadline, handed_job);
        if (auto* failure = std::get_if<std::string>(&handed)) {
            return other_failure(std::move(*failure));
        }
        handover = std::get<OutputHandover>(std::move(handed));
    }
    StreamReader output_reader;
    StreamReader error_reader;
    for (const auto& [stream, pipe] : {std::pair{&output_reader, &output_pipe_ends},
                                       std::pair{&error_reader, &error_pipe_ends}}) {
        if (const std::optional<DWORD> code = stream->open(pipe->read_end.get())) {
            return other_failure(system_message(*code));
        }
    }

    // The tool holds the output's lock too: a program ended by force (Task Manager, taskkill
    // /f) leaves the tool writing, and no other instance may start a second writer then.
    std::vector<HANDLE> inherited;
    if (const std::optional<NativeEnd> lock = held.end()) {
        inherited.push_back(*lock);
    }
    std::variant<UniqueHandle, DWORD> started = start_process(
        program, line,
        {input_handle.get(), output_pipe_ends.write_end.get(), error_pipe_ends.write_end.get()},
        std::move(inherited), job.get());
    if (const DWORD* code = std::get_if<DWORD>(&started)) {
        if (*code == ERROR_FILE_NOT_FOUND || *code == ERROR_PATH_NOT_FOUND) {
            return ProcessFailure{ProcessFailure::Kind::NotFound, ""};
        }
        return start_failure(*code, argv[0]);
    }
    const UniqueHandle process = std::move(std::get<UniqueHandle>(started));
    // The pipes reach their end only once no process holds a write end, this one included.
    output_pipe_ends.write_end.reset();
    error_pipe_ends.write_end.reset();
    input_handle.reset();

    return collect(process.get(), job.get(), output_reader, error_reader, deadline, append);
}

// Windows hands no signal disposition down to a program, so none can lose a child's exit code.
void prepare_process_for_tools() {}

} // namespace brenvik
