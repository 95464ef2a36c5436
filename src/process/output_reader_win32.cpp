#include "base/wide_text.h"
#include "process/deadline.h"
#include "process/output_handover.h"
#include "process/output_reader.h"
#include "process/pipe_reading_win32.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <windows.h>

namespace brenvik {

namespace {

HANDLE handle_numbered(std::uint64_t number) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number));
}

// What the program wrote on the lifeline: first the reason to give for holding back the end
// of the session, as a 32-bit length and that many bytes of UTF-8, then, once the tool runs,
// the number of this process's copy of the tool's handle as a 64-bit number.
struct Told {
    std::string reason;
    std::optional<HANDLE> tool;
};

// More than the program ever writes; what lies beyond it is not read.
constexpr std::size_t MOST_TOLD = 1 << 20;

// Waits for the lifeline to break, which the program's end does when the run is over or the
// program ends, however, and gives what was written on it meanwhile; a part the program did
// not get to write is missing.
Told told_until_lifeline_breaks(HANDLE lifeline) {
    std::string bytes;
    std::array<char, 4096> buffer{};
    DWORD count = 0;
    while (ReadFile(lifeline, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr)) {
        if (bytes.size() < MOST_TOLD) {
            bytes.append(buffer.data(), count);
        }
    }
    Told told;
    std::uint32_t length = 0;
    if (bytes.size() < sizeof(length)) {
        return told;
    }
    std::memcpy(&length, bytes.data(), sizeof(length));
    if (bytes.size() - sizeof(length) < length) {
        return told;
    }
    told.reason = bytes.substr(sizeof(length), length);
    const std::size_t tool_at = sizeof(length) + length;
    std::uint64_t number = 0;
    if (bytes.size() - tool_at >= sizeof(number)) {
        std::memcpy(&number, bytes.data() + tool_at, sizeof(number));
        told.tool = handle_numbered(number);
    }
    return told;
}

// The reason as Windows takes it, cut with an ellipsis to what its list of programs that keep
// the session from ending shows; without one from the program, a reason that names no file.
std::wstring block_reason(const std::string& told) {
    std::wstring reason = wide_from_utf8(told).value_or(std::wstring());
    if (reason.empty()) {
        reason = L"A compression still runs \u2014 ending now leaves a partial image";
    }
    constexpr std::size_t room = MAX_STR_BLOCKREASON - 1;
    if (reason.size() > room) {
        std::size_t cut = room - 1;
        // A surrogate pair stays whole or goes whole.
        if (IS_HIGH_SURROGATE(reason[cut - 1])) {
            --cut;
        }
        reason.resize(cut);
        reason += L'\u2026';
    }
    return reason;
}

// The program's own name, as its window shows it: Windows lists the programs that keep the
// session from ending by their windows' titles.
constexpr wchar_t HOLD_WINDOW_TITLE[] = L"Brenvik Compression Tool";
constexpr wchar_t HOLD_WINDOW_CLASS[] = L"BrenvikOutputReader";

LRESULT CALLBACK hold_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_QUERYENDSESSION) {
        return FALSE;
    }
    return DefWindowProcW(window, message, w, l);
}

// Holds back the end of the session (log-off, shut-down, an update's restart) and sleep
// while the tool runs with nobody but the reader left to see it through, as the program held
// them back while it lived: a hidden top-level window refuses WM_QUERYENDSESSION and gives
// Windows the reason to show, and the machine is kept awake. Where no window can be made (no
// desktop to make it on) the session is not held back, and the reader reads on all the same.
class SessionHold {
public:
    SessionHold() = default;
    SessionHold(const SessionHold&) = delete;
    SessionHold& operator=(const SessionHold&) = delete;
    ~SessionHold() { let_go(); }

    void hold(const std::wstring& reason) {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = hold_window_procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = HOLD_WINDOW_CLASS;
        RegisterClassExW(&window_class);
        window_ = CreateWindowExW(0, HOLD_WINDOW_CLASS, HOLD_WINDOW_TITLE, WS_OVERLAPPED, 0, 0, 0,
                                  0, nullptr, nullptr, window_class.hInstance, nullptr);
        if (window_ != nullptr) {
            // A system that cannot show the reason still gets the refusal.
            ShutdownBlockReasonCreate(window_, reason.c_str());
        }
        SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
        holding_ = true;
    }

    void let_go() {
        if (!holding_) {
            return;
        }
        SetThreadExecutionState(ES_CONTINUOUS);
        if (window_ != nullptr) {
            ShutdownBlockReasonDestroy(window_);
            DestroyWindow(window_);
            window_ = nullptr;
        }
        holding_ = false;
    }

private:
    HWND window_ = nullptr;
    bool holding_ = false;
};

// Waits as the watch asks, taking this thread's messages meanwhile: Windows asks the hold's
// window whether the session may end by a message sent to this thread, which is answered
// only while the thread takes its messages.
DWORD wait_taking_messages(DWORD count, const HANDLE* handles, DWORD milliseconds) {
    const DWORD woken =
        MsgWaitForMultipleObjectsEx(count, handles, milliseconds, QS_ALLINPUT, MWMO_ALERTABLE);
    if (woken != WAIT_OBJECT_0 + count) {
        return woken;
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return WAIT_IO_COMPLETION;
}

} // namespace

int read_handed_over_output(const std::vector<std::string>& arguments) {
    const std::optional<HandedOverRun> run = handed_over_run(arguments);
    if (!run) {
        return 2;
    }
    const auto deadline = deadline_after(std::chrono::milliseconds(run->milliseconds_left));
    const Told told = told_until_lifeline_breaks(handle_numbered(run->lifeline));

    // The program is gone, or its run is over: the pipes are read to their end, so that the
    // tool's writes never fail, and the reader lasts as long as the tool, whatever happened
    // to its pipes, to end it at the time limit. Without the tool's process (the program
    // ended before it could hand it over) only the pipes tell when the run is over.
    PipeReader output;
    PipeReader error;
    bool failed = false;
    for (const auto& [pipe, number] :
         {std::pair{&output, run->output}, std::pair{&error, run->error}}) {
        failed = pipe->open(handle_numbered(number)).has_value() || failed;
    }
    // Only a tool that outlived the program's run needs the session held back for it.
    SessionHold session;
    if (told.tool && WaitForSingleObject(*told.tool, 0) == WAIT_TIMEOUT) {
        session.hold(block_reason(told.reason));
    }
    RunWatch watch(output, error, told.tool.value_or(nullptr), wait_taking_messages);
    while (!watch.over()) {
        const RunEvent event = watch.next(deadline);
        if (event.kind == RunEvent::Kind::ProcessEnded) {
            session.let_go();
        }
        if (event.kind == RunEvent::Kind::DeadlinePassed) {
            // The run's time limit: the tool and what it started end, as the program would
            // have ended them, the tool through its own handle where the job does not hold
            // it. The reader ends with them and lets go of the output's lock, also where a
            // process outside the job still holds the pipes.
            if (run->job) {
                TerminateJobObject(handle_numbered(*run->job), ERROR_TIMEOUT);
            }
            if (told.tool) {
                TerminateProcess(*told.tool, ERROR_TIMEOUT);
            }
            break;
        }
        if (event.kind == RunEvent::Kind::WaitFailed) {
            return 1;
        }
        failed = event.kind == RunEvent::Kind::PipeFailed || failed;
    }
    return failed ? 1 : 0;
}

} // namespace brenvik
