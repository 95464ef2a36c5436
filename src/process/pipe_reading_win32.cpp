#include "process/pipe_reading_win32.h"

#include "process/deadline.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace brenvik {

std::optional<DWORD> PipeReader::open(HANDLE pipe) {
    pipe_ = pipe;
    event_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event_.valid()) {
        done_ = true;
        return GetLastError();
    }
    overlapped_.hEvent = event_.get();
    return start_read();
}

std::optional<DWORD> PipeReader::finish_read() {
    pending_ = false;
    arrived_ = 0;
    DWORD count = 0;
    if (!GetOverlappedResult(pipe_, &overlapped_, &count, FALSE)) {
        const DWORD error = GetLastError();
        done_ = true;
        if (error == ERROR_BROKEN_PIPE) {
            at_end_ = true;
            return std::nullopt;
        }
        return error;
    }
    arrived_ = count;
    return std::nullopt;
}

std::optional<DWORD> PipeReader::start_read() {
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
    done_ = true;
    if (error == ERROR_BROKEN_PIPE) {
        at_end_ = true;
        return std::nullopt;
    }
    return error;
}

void PipeReader::abandon() {
    if (pending_) {
        CancelIoEx(pipe_, &overlapped_);
        DWORD count = 0;
        GetOverlappedResult(pipe_, &overlapped_, &count, TRUE);
        pending_ = false;
    }
}

DWORD wait_for_any(DWORD count, const HANDLE* handles, DWORD milliseconds) {
    return WaitForMultipleObjects(count, handles, FALSE, milliseconds);
}

bool RunWatch::over() const {
    return std::all_of(pipes_.begin(), pipes_.end(),
                       [](const PipeReader* p) { return p->done(); }) &&
           (process_ == nullptr || process_ended_);
}

RunEvent RunWatch::next(std::chrono::steady_clock::time_point deadline) {
    if (PipeReader* const pipe = std::exchange(read_again_, nullptr)) {
        if (const std::optional<DWORD> error = pipe->start_read()) {
            return {RunEvent::Kind::PipeFailed, pipe, *error};
        }
        if (pipe->at_end()) {
            return {RunEvent::Kind::PipeEnded, pipe, 0};
        }
    }
    std::array<HANDLE, 3> waited{};
    std::array<PipeReader*, 3> owners{};
    DWORD count = 0;
    for (PipeReader* const pipe : pipes_) {
        if (!pipe->done()) {
            owners[count] = pipe;
            waited[count++] = pipe->event();
        }
    }
    if (process_ != nullptr && !process_ended_) {
        waited[count++] = process_;
    }
    DWORD woken = WAIT_IO_COMPLETION;
    while (woken == WAIT_IO_COMPLETION) {
        const std::chrono::milliseconds left = time_left(deadline);
        if (left.count() == 0) {
            return {RunEvent::Kind::DeadlinePassed, nullptr, 0};
        }
        woken = wait_(count, waited.data(),
                      static_cast<DWORD>(std::min<std::int64_t>(left.count(), INFINITE - 1)));
    }
    if (woken == WAIT_TIMEOUT) {
        return {RunEvent::Kind::DeadlinePassed, nullptr, 0};
    }
    if (woken >= WAIT_OBJECT_0 + count) {
        return {RunEvent::Kind::WaitFailed, nullptr, GetLastError()};
    }
    PipeReader* const pipe = owners[woken - WAIT_OBJECT_0];
    if (pipe == nullptr) {
        process_ended_ = true;
        return {RunEvent::Kind::ProcessEnded, nullptr, 0};
    }
    if (const std::optional<DWORD> error = pipe->finish_read()) {
        return {RunEvent::Kind::PipeFailed, pipe, *error};
    }
    if (pipe->at_end()) {
        return {RunEvent::Kind::PipeEnded, pipe, 0};
    }
    read_again_ = pipe;
    return {RunEvent::Kind::Read, pipe, 0};
}

} // namespace brenvik
