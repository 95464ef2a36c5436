#pragma once

#include "base/unique_handle_win32.h"

#include <array>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>
#include <windows.h>

// Reading a tool's output pipes, for the runner while the program lives and for the output
// reader once it is gone: one way of reading them, so that both see a pipe's end and a
// failed read alike.
namespace brenvik {

// One reading end of a tool's output: a named pipe opened for overlapped I/O (anonymous
// pipes cannot be), read one read after another, so that one thread can wait for both
// pipes, the tool's end and the time limit at once. Everything it needs is allocated when
// it is made, before the tool starts: once a tool runs, running out of memory must not end
// the run while the tool is left behind.
class PipeReader {
public:
    PipeReader() : buffer_(65536) {}
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    // The system writes into the buffer and the OVERLAPPED until a read has finished.
    ~PipeReader() { abandon(); }

    // Starts reading `pipe`, which stays the caller's. Gives the system's error code when
    // the first read cannot start; the reader is then done.
    std::optional<DWORD> open(HANDLE pipe);

    // Whether nothing is read any more: the pipe is at its end, or a read failed.
    bool done() const { return done_; }
    // Whether the pipe got to its end: every write end is closed.
    bool at_end() const { return at_end_; }
    // Set once the read under way has finished.
    HANDLE event() const { return event_.get(); }
    // What the last finished read brought; it stays there until the next read starts.
    std::string_view arrived() const { return {buffer_.data(), arrived_}; }

    // Called once the event is set: takes the read's result into arrived(). Gives the
    // system's error code when the read failed.
    std::optional<DWORD> finish_read();
    // Starts the next read. A read that completes at once sets the event all the same, so
    // it is picked up by the wait like any other. Gives the system's error code when it
    // cannot start.
    std::optional<DWORD> start_read();

private:
    void abandon();

    HANDLE pipe_ = nullptr;
    UniqueHandle event_;
    OVERLAPPED overlapped_{};
    std::vector<char> buffer_;
    std::size_t arrived_ = 0;
    bool pending_ = false;
    bool done_ = false;
    bool at_end_ = false;
};

// What happened while waiting for a run.
struct RunEvent {
    enum class Kind {
        Read,           // a read finished on `pipe`, whose arrived() holds what it brought
        PipeEnded,      // `pipe` got to its end
        ProcessEnded,   // the run's process has ended
        DeadlinePassed, // the run's time limit has passed
        PipeFailed,     // reading `pipe` failed with `error`; the pipe is done
        WaitFailed,     // waiting failed with `error`
    };
    Kind kind = Kind::WaitFailed;
    PipeReader* pipe = nullptr;
    DWORD error = 0;
};

// How a watch waits for any of `count` handles, no longer than `milliseconds`: it gives what
// WaitForMultipleObjects gives, or WAIT_IO_COMPLETION when it woke for something of the
// thread's own (a window message it handled, a queued call), after which the watch waits
// again.
using HandleWait = DWORD (*)(DWORD count, const HANDLE* handles, DWORD milliseconds);

// WaitForMultipleObjects for any one of the handles.
DWORD wait_for_any(DWORD count, const HANDLE* handles, DWORD milliseconds);

// The waits of one run: for both of its pipes to get to their end and for its process to
// end, each no longer than the run's deadline.
class RunWatch {
public:
    // Watches `output` and `error`, both opened, and `process`, waiting with `wait`; with no
    // process, only the pipes are waited for.
    RunWatch(PipeReader& output, PipeReader& error, HANDLE process, HandleWait wait = wait_for_any)
        : pipes_{&output, &error}, process_(process), wait_(wait) {}

    // Whether both pipes are done and the process has ended.
    bool over() const;

    // Waits for the next event, reading on the pipe that brought the last one: what a Read
    // event brought stays in its pipe's arrived() until this is called again. The deadline
    // counts before anything else, so a run whose pipes never fall silent still ends at it.
    RunEvent next(std::chrono::steady_clock::time_point deadline);

private:
    std::array<PipeReader*, 2> pipes_;
    HANDLE process_;
    HandleWait wait_;
    bool process_ended_ = false;
    PipeReader* read_again_ = nullptr;
};

} // namespace brenvik
