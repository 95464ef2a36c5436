// The channel on its own, as workers and the window use it: the pace at which posted lines
// reach the UI thread, their order among themselves and among other posted work, and what a
// closed channel still does.

#include "app/ui_channel.h"
#include "support/test_main.h"

#include <QMetaObject>
#include <QObject>
#include <QTest>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace brenvik;

namespace {

qsizetype cost_of(const QString& line) {
    return line.size() + UiChannel::CHARACTERS_PER_LINE;
}

qsizetype cost_of(const QStringList& lines) {
    qsizetype cost = 0;
    for (const QString& line : lines) {
        cost += cost_of(line);
    }
    return cost;
}

// Posts from a thread of its own, as a worker does, and waits until it has posted.
void post_from_worker(const std::function<void()>& posting) {
    std::thread worker(posting);
    worker.join();
}

// A sink that keeps each call's lines and notes "lines" in `events`. During each call it
// queues a note "turn" on the event loop, which shows whether the loop turned before the
// next call.
std::shared_ptr<const UiChannel::LineSink>
recording_sink(QObject& receiver, std::vector<QStringList>& calls, QStringList& events) {
    return std::make_shared<const UiChannel::LineSink>(
        [&receiver, &calls, &events](const QStringList& lines) {
            calls.push_back(lines);
            events << QStringLiteral("lines");
            QMetaObject::invokeMethod(
                &receiver, [&events] { events << QStringLiteral("turn"); }, Qt::QueuedConnection);
        });
}

} // namespace

class UiChannelTest : public QObject {
    Q_OBJECT

private slots:
    void a_run_arrives_whole_in_full_turns_then_the_work_after_it_data() {
        QTest::addColumn<QStringList>("lines");
        QStringList short_lines;
        for (int i = 0; i < 5000; ++i) {
            short_lines << QStringLiteral("line %1").arg(i);
        }
        // Some lines are worth more than a turn, one right after another.
        QStringList mixed;
        for (int i = 0; i < 400; ++i) {
            const qsizetype length =
                i % 97 == 0 || i % 97 == 1 ? UiChannel::CHARACTERS_PER_TURN + i : (i * 7919) % 9000;
            mixed << QString(length, QChar(u'a' + i % 26));
        }
        const QString beyond_a_turn(UiChannel::CHARACTERS_PER_TURN, QLatin1Char('x'));
        QTest::newRow("short lines") << short_lines;
        QTest::newRow("lines of many lengths") << mixed;
        QTest::newRow("a line worth more than a turn between two short ones")
            << QStringList{QStringLiteral("before"), beyond_a_turn, QStringLiteral("after")};
        QTest::newRow("a line worth more than a turn alone") << QStringList{beyond_a_turn};
    }
    void a_run_arrives_whole_in_full_turns_then_the_work_after_it() {
        QFETCH(QStringList, lines);
        QObject receiver;
        const auto channel = UiChannel::create(&receiver);
        std::vector<QStringList> calls;
        QStringList events;
        const auto sink = recording_sink(receiver, calls, events);

        post_from_worker([&] {
            channel->post_lines(sink, lines);
            channel->post([&events] { events << QStringLiteral("done"); });
        });
        QVERIFY(calls.empty());
        QTRY_VERIFY(events.contains(QStringLiteral("done")));
        QTRY_COMPARE(events.count(QStringLiteral("turn")), qsizetype(calls.size()));

        QStringList received;
        for (const QStringList& call : calls) {
            received += call;
        }
        QCOMPARE(received, lines);
        for (std::size_t k = 0; k < calls.size(); ++k) {
            // A call holds one turn's worth, or one line worth more.
            QVERIFY2(calls[k].size() == 1 || cost_of(calls[k]) <= UiChannel::CHARACTERS_PER_TURN,
                     qPrintable(QStringLiteral("call %1").arg(k)));
            // A turn ends only where the next line would not fit.
            if (k + 1 < calls.size()) {
                QVERIFY2(cost_of(calls[k]) + cost_of(calls[k + 1].front()) >
                             UiChannel::CHARACTERS_PER_TURN,
                         qPrintable(QStringLiteral("call %1").arg(k)));
            }
        }
        // The event loop turned between one call and the next, and the work came last.
        const qsizetype last_call = events.lastIndexOf(QStringLiteral("lines"));
        for (qsizetype k = 0; k < last_call; ++k) {
            if (events[k] == QStringLiteral("lines")) {
                QCOMPARE(events[k + 1], QStringLiteral("turn"));
            }
        }
        QCOMPARE(events.indexOf(QStringLiteral("done")),
                 events.lastIndexOf(QStringLiteral("done")));
        QVERIFY(events.indexOf(QStringLiteral("done")) > last_call);
    }

    // Other threads' messages, one line a post, go into the log in few calls; the lines of
    // another sink and other work keep their places.
    void lines_posted_in_a_row_for_one_sink_share_a_call() {
        QObject receiver;
        const auto channel = UiChannel::create(&receiver);
        QStringList events;
        QStringList first_lines;
        QStringList second_lines;
        const auto sink_for = [&events](QStringList& kept, const QString& name) {
            return std::make_shared<const UiChannel::LineSink>(
                [&events, &kept, name](const QStringList& lines) {
                    kept += lines;
                    events << QStringLiteral("%1 %2").arg(name).arg(lines.size());
                });
        };
        const auto first = sink_for(first_lines, QStringLiteral("first"));
        const auto second = sink_for(second_lines, QStringLiteral("second"));
        QStringList first_posted;
        QStringList second_posted;

        post_from_worker([&] {
            for (int i = 0; i < 1000; ++i) {
                first_posted << QStringLiteral("a %1").arg(i);
                channel->post_lines(first, {first_posted.back()});
            }
            channel->post([&events] { events << QStringLiteral("work"); });
            for (int i = 0; i < 10; ++i) {
                second_posted << QStringLiteral("b %1").arg(i);
                channel->post_lines(second, {second_posted.back()});
            }
            for (int i = 1000; i < 1010; ++i) {
                first_posted << QStringLiteral("a %1").arg(i);
                channel->post_lines(first, {first_posted.back()});
            }
        });
        QTRY_COMPARE(events.size(), qsizetype{4});
        QCOMPARE(events, (QStringList{"first 1000", "work", "second 10", "first 10"}));
        QCOMPARE(first_lines, first_posted);
        QCOMPARE(second_lines, second_posted);
    }

    // The window closes the channel as it goes away, also while a run's lines pour in.
    void a_closed_channel_hands_over_nothing_more() {
        QObject receiver;
        const auto channel = UiChannel::create(&receiver);
        std::vector<QStringList> calls;
        const auto sink = std::make_shared<const UiChannel::LineSink>(
            [&calls, &channel](const QStringList& lines) {
                calls.push_back(lines);
                channel->close();
            });
        QStringList lines;
        for (int i = 0; i < 10000; ++i) {
            lines << QStringLiteral("line %1").arg(i);
        }
        QVERIFY(cost_of(lines) > UiChannel::CHARACTERS_PER_TURN);
        bool worked = false;
        channel->post_lines(sink, lines);
        channel->post([&worked] { worked = true; });

        QTRY_COMPARE(calls.size(), std::size_t{1});
        channel->post_lines(sink, {QStringLiteral("after closing")});
        channel->post([&worked] { worked = true; });
        QTest::qWait(50);
        QCOMPARE(calls.size(), std::size_t{1});
        QVERIFY(!worked);
    }

    // A worker may outlive the window; a turn already queued then finds no channel.
    void a_channel_gone_before_its_turn_hands_over_nothing() {
        QObject receiver;
        bool handed = false;
        auto channel = UiChannel::create(&receiver);
        channel->post_lines(std::make_shared<const UiChannel::LineSink>(
                                [&handed](const QStringList&) { handed = true; }),
                            {QStringLiteral("line")});
        channel->post([&handed] { handed = true; });
        channel.reset();
        QTest::qWait(50);
        QVERIFY(!handed);
    }
};

BRENVIK_TEST_MAIN(UiChannelTest)
#include "ui_channel_test.moc"
