#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace brenvik {

// The one way a worker thread reaches the window: work posted here runs on the UI thread,
// in posting order. The queue is drained in slices so that a flood of posted work (a tool
// that printed a million lines) never keeps the event loop from painting and taking input.
// Once closed (the window is going away) posting does nothing, so a worker that outlives
// the window is harmless.
class UiChannel : public std::enable_shared_from_this<UiChannel> {
public:
    // `receiver` lives on the UI thread and outlives every call to close().
    static std::shared_ptr<UiChannel> create(QObject* receiver);

    // Callable from any thread; returns without waiting for `work` to run.
    void post(std::function<void()> work);

    // UI thread only. Drops whatever is still queued.
    void close();

private:
    explicit UiChannel(QObject* receiver) : receiver_(receiver) {}
    void schedule_drain_locked();
    void drain();

    QObject* receiver_;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    bool drain_scheduled_ = false;
    bool closed_ = false;
};

} // namespace brenvik
