#include "app/ui_channel.h"

#include <QMetaObject>
#include <QObject>
#include <utility>

namespace brenvik {

std::shared_ptr<UiChannel> UiChannel::create(QObject* receiver) {
    return std::shared_ptr<UiChannel>(new UiChannel(receiver));
}

void UiChannel::post_lines(std::shared_ptr<const LineSink> sink, QStringList lines) {
    if (!lines.isEmpty()) {
        push(PostedLines{std::move(sink), std::move(lines)});
    }
}

void UiChannel::post(std::function<void()> work) {
    push(std::move(work));
}

void UiChannel::push(Posted posted) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return;
    }
    queue_.push_back(std::move(posted));
    if (!drain_scheduled_) {
        schedule_drain_locked();
    }
}

void UiChannel::close() {
    std::deque<Posted> dropped;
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

// The sink and the work run outside the lock, so that workers keep posting meanwhile.
void UiChannel::drain() {
    qsizetype left = CHARACTERS_PER_TURN;
    for (;;) {
        std::shared_ptr<const LineSink> sink;
        QStringList piece;
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (closed_ || queue_.empty()) {
                drain_scheduled_ = false;
                return;
            }
            if (left <= 0) {
                schedule_drain_locked();
                return;
            }
            if (auto* posted = std::get_if<PostedLines>(&queue_.front())) {
                sink = posted->sink;
                take_lines_locked(sink, piece, left);
                // What is left of the turn is too little for the next line, which is worth
                // more than most.
                if (piece.isEmpty()) {
                    schedule_drain_locked();
                    return;
                }
            } else {
                work = std::move(std::get<std::function<void()>>(queue_.front()));
                queue_.pop_front();
                left -= CHARACTERS_PER_LINE;
            }
        }
        if (piece.isEmpty()) {
            work();
        } else {
            (*sink)(piece);
        }
    }
}

// Moves the lines for `sink` at the front of the queue into `piece` while the turn has room
// for them. They are moved rather than shared, so that each line's text is freed once the
// sink has taken it, not when the last of a million has.
void UiChannel::take_lines_locked(const std::shared_ptr<const LineSink>& sink, QStringList& piece,
                                  qsizetype& left) {
    while (!queue_.empty()) {
        auto* posted = std::get_if<PostedLines>(&queue_.front());
        if (posted == nullptr || posted->sink != sink) {
            return;
        }
        QString* const lines = posted->lines.data();
        for (; posted->next < posted->lines.size(); ++posted->next) {
            const qsizetype cost = lines[posted->next].size() + CHARACTERS_PER_LINE;
            if (cost > left && left < CHARACTERS_PER_TURN) {
                return;
            }
            left -= cost;
            piece.append(std::move(lines[posted->next]));
        }
        queue_.pop_front();
    }
}

} // namespace brenvik
