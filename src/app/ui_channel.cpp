#include "app/ui_channel.h"

#include <QMetaObject>
#include <QObject>
#include <chrono>

namespace brenvik {

namespace {
// How long one slice of draining may hold the UI thread before it yields to the event loop.
// The last piece of a slice may run past it, and Qt's GLib dispatcher runs due timers only
// after every second batch of posted events, so timers can wait for two slices and their
// overruns; short slices keep that well under a tenth of a second.
constexpr auto DRAIN_SLICE = std::chrono::milliseconds(10);
} // namespace

std::shared_ptr<UiChannel> UiChannel::create(QObject* receiver) {
    return std::shared_ptr<UiChannel>(new UiChannel(receiver));
}

void UiChannel::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return;
    }
    queue_.push_back(std::move(work));
    if (!drain_scheduled_) {
        schedule_drain_locked();
    }
}

void UiChannel::close() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(queue_);
    }
}

void UiChannel::schedule_drain_locked() {
    drain_scheduled_ = true;
    // The receiver is alive here: close() runs before it is destroyed and takes this lock.
    // A drain still queued when the channel is gone finds the weak pointer empty.
    std::weak_ptr<UiChannel> weak = weak_from_this();
    QMetaObject::invokeMethod(
        receiver_,
        [weak] {
            if (auto channel = weak.lock()) {
                channel->drain();
            }
        },
        Qt::QueuedConnection);
}

void UiChannel::drain() {
    const auto deadline = std::chrono::steady_clock::now() + DRAIN_SLICE;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (closed_ || queue_.empty()) {
                drain_scheduled_ = false;
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                schedule_drain_locked();
                return;
            }
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
    }
}

} // namespace brenvik
