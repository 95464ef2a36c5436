#pragma once

#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <variant>

class QObject;

namespace brenvik {

// The one way a worker thread reaches the window, and the one place that sets the pace of the
// log: lines and work posted here reach the UI thread in posting order, and each turn of its
// event loop takes lines worth at most CHARACTERS_PER_TURN, cutting a posted run of lines
// where a turn ends, so that a flood of output (a tool that printed a million lines) never
// keeps the event loop from painting and taking input. Once closed (the window is going
// away) posting does nothing, so a worker that outlives the window is harmless.
class UiChannel : public std::enable_shared_from_this<UiChannel> {
public:
    // Takes posted lines on the UI thread.
    using LineSink = std::function<void(const QStringList&)>;

    // A line counts its own characters and CHARACTERS_PER_LINE more, as inserting a line costs
    // the log about that much beyond its text; other posted work counts as an empty line. A
    // turn's worth takes the log a few milliseconds to insert. A line worth more than a turn
    // has a turn of its own.
    static constexpr qsizetype CHARACTERS_PER_LINE = 128;
    static constexpr qsizetype CHARACTERS_PER_TURN = 384 * 1024;

    // `receiver` lives on the UI thread and outlives every call to close().
    static std::shared_ptr<UiChannel> create(QObject* receiver);

    // Callable from any thread; returns at once. `sink` is given the lines in order, in as
    // many calls as turns they take; lines posted one after another for the same sink may
    // share a call.
    void post_lines(std::shared_ptr<const LineSink> sink, QStringList lines);

    // Callable from any thread; returns without waiting for `work` to run.
    void post(std::function<void()> work);

    // UI thread only. Drops whatever is still queued.
    void close();

private:
    // The lines before `next` have been handed over, and hold nothing any more.
    struct PostedLines {
        std::shared_ptr<const LineSink> sink;
        QStringList lines;
        qsizetype next = 0;
    };
    using Posted = std::variant<PostedLines, std::function<void()>>;

    explicit UiChannel(QObject* receiver) : receiver_(receiver) {}
    void push(Posted posted);
    void schedule_drain_locked();
    void drain();
    void take_lines_locked(const std::shared_ptr<const LineSink>& sink, QStringList& piece,
                           qsizetype& left);

    QObject* receiver_;
    std::mutex mutex_;
    std::deque<Posted> queue_;
    bool drain_scheduled_ = false;
    bool closed_ = false;
};

} // namespace brenvik
