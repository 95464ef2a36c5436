#include "base/unique_handle_win32.h"
#include "base/wide_text.h"
#include "process/output_handover_win32.h"
#include "process/pipe_reading_win32.h"
#include "process/process_runner.h"
#include "process/process_spawn.h"
#include "process/process_start_win32.h"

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
        std::optional<std::wstring> wide = wide_from_wtf8(argv[i]);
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

// Kills the child and what it started (the run's job), and waits for the child.
void stop_child(HANDLE process, HANDLE job) {
    if (job != nullptr) {
        TerminateJobObject(job, ERROR_TIMEOUT);
    }
    TerminateProcess(process, ERROR_TIMEOUT);
    WaitForSingleObject(process, INFINITE);
}

ProcessResult collect(HANDLE process, HANDLE job, PipeReader& output, PipeReader& error,
                      std::chrono::steady_clock::time_point deadline, ChunkAppender append) {
    std::string standard_output;
    std::string standard_error;
    RunWatch watch(output, error, process);
    bool timed_out = false;
    // Nothing in the loop allocates, so nothing but the appender throws there; once it has,
    // the output is dropped as it arrives and the run ends as a failure when the child has.
    std::optional<DWORD> system_error;
    std::optional<std::string> collect_failure;
    while (!watch.over() && !timed_out && !system_error) {
        const RunEvent event = watch.next(deadline);
        switch (event.kind) {
        case RunEvent::Kind::Read:
            if (!collect_failure && !event.pipe->arrived().empty()) {
                try {
                    append(event.pipe == &output ? standard_output : standard_error,
                           event.pipe->arrived());
                } catch (...) {
                    collect_failure.emplace(current_exception_text());
                    std::string().swap(standard_output);
                    std::string().swap(standard_error);
                }
            }
            break;
        case RunEvent::Kind::PipeEnded:
        case RunEvent::Kind::ProcessEnded:
            break;
        case RunEvent::Kind::DeadlinePassed:
            timed_out = true;
            break;
        case RunEvent::Kind::PipeFailed:
        case RunEvent::Kind::WaitFailed:
            system_error = event.error;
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
    return ProcessOutput{std::move(standard_output), std::move(standard_error), exit_code};
}

// What the log says of a run whose tool ran outside its job, or whose reader could not be
// handed the tool (with the system's error code).
std::vector<std::string> run_warnings(bool outside_job, std::optional<DWORD> handing_failure) {
    std::vector<std::string> warnings;
    if (outside_job) {
        warnings.emplace_back("The tool runs outside a job: at the time limit only the tool "
                              "itself is ended, not what it started.");
    }
    if (handing_failure) {
        warnings.push_back(
            "The output reader could not be handed the tool: " + system_message(*handing_failure) +
            " Should this program end first, only the tool's job is ended at "
            "the time limit.");
    }
    return warnings;
}

// BRENVIK_TEST_REFUSE_JOB exists for the runner's tests alone. Windows refuses a run's job
// in some places (where this program runs inside a job that the new one cannot nest in), but
// wine refuses none; with the variable set, the run hands CreateProcessW a handle of its job
// that lacks the right to take a process in, which Windows and wine both refuse.
bool job_refusal_asked() {
    return GetEnvironmentVariableW(L"BRENVIK_TEST_REFUSE_JOB", nullptr, 0) != 0;
}

// The run's job; nothing where none can be made.
UniqueHandle run_job() {
    UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.valid() || !job_refusal_asked()) {
        return job;
    }
    HANDLE restricted = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), job.get(), GetCurrentProcess(), &restricted,
                         JOB_OBJECT_TERMINATE | JOB_OBJECT_QUERY, FALSE, 0)) {
        return UniqueHandle();
    }
    return UniqueHandle(restricted);
}

ProcessResult with_warnings(ProcessResult result, std::vector<std::string> warnings) {
    std::visit([&warnings](auto& ended) { ended.warnings = std::move(warnings); }, result);
    return result;
}

} // namespace

ProcessResult spawn_and_collect(const std::vector<std::string>& argv,
                                std::chrono::steady_clock::time_point deadline,
                                ChunkAppender append, const OutputLock& held,
                                const std::optional<std::string>& reader,
                                std::string_view session_reason) {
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
    const UniqueHandle job = run_job();
    // Breaks its lifeline when the run is over. It is handed the job before the tool starts
    // (a reader that cannot start fails the run first); a job that refuses the tool is then
    // left empty, and ending it ends nothing.
    OutputHandover handover;
    if (reader) {
        std::optional<HANDLE> handed_job;
        if (job.valid()) {
            handed_job = job.get();
        }
        auto handed = OutputHandover::start(*reader, output_pipe_ends.read_end.get(),
                                            error_pipe_ends.read_end.get(), held, deadline,
                                            handed_job, session_reason);
        if (auto* failure = std::get_if<std::string>(&handed)) {
            return other_failure(std::move(*failure));
        }
        handover = std::get<OutputHandover>(std::move(handed));
    }
    PipeReader output_reader;
    PipeReader error_reader;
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
    std::variant<StartedProcess, DWORD> started = start_process(
        program, line,
        {input_handle.get(), output_pipe_ends.write_end.get(), error_pipe_ends.write_end.get()},
        std::move(inherited), job.get());
    if (const DWORD* code = std::get_if<DWORD>(&started)) {
        if (*code == ERROR_FILE_NOT_FOUND || *code == ERROR_PATH_NOT_FOUND) {
            return ProcessFailure{ProcessFailure::Kind::NotFound, ""};
        }
        return start_failure(*code, argv[0]);
    }
    const auto& [process, in_job] = std::get<StartedProcess>(started);
    std::optional<DWORD> handing_failure;
    if (reader) {
        handing_failure = handover.tool_started(process.get());
    }
    // The pipes reach their end only once no process holds a write end, this one included.
    output_pipe_ends.write_end.reset();
    error_pipe_ends.write_end.reset();
    input_handle.reset();

    ProcessResult result = collect(process.get(), in_job ? job.get() : nullptr, output_reader,
                                   error_reader, deadline, append);
    // Their text is made once the tool has ended: made while it runs, it could fail for want
    // of memory and leave the tool behind.
    return with_warnings(std::move(result), run_warnings(!in_job, handing_failure));
}

// Windows hands no signal disposition down to a program, so none can lose a child's exit code.
void prepare_process_for_tools() {}

} // namespace brenvik
