// The worker on its own, as a thread runs it: a channel to the UI thread and a sink, no
// window.

#include "app/command_worker.h"
#include "support/test_main.h"

#include <QObject>
#include <QTest>
#include <chrono>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace brenvik;

namespace {

// A fixed encoding keeps the decoding independent of the machine's locale.
const OutputEncoding UTF8{"UTF-8", 65001};

// What reached the UI thread through the sink, in order.
struct Received {
    // Kept apart, not joined on arrival, so that a test can count the batches.
    std::vector<QStringList> batches;
    QStringList events; // "lines" or "done"
    bool all_on_ui_thread = true;

    QStringList lines() const {
        QStringList all;
        for (const QStringList& batch : batches) {
            all += batch;
        }
        return all;
    }
};

// Runs the worker on a thread of its own, as the window does, and waits for it to return.
void run_worker(const ProcessRunner& runner, const std::shared_ptr<UiChannel>& channel,
                Received& received) {
    // Taken on the calling thread before the worker starts; inside the callbacks it would name
    // whichever thread runs them.
    const std::thread::id ui_thread = std::this_thread::get_id();
    // Once false the flag stays false, so one call on a wrong thread is not hidden by later good
    // ones.
    const auto on_ui_thread = [&received, ui_thread] {
        received.all_on_ui_thread =
            received.all_on_ui_thread && std::this_thread::get_id() == ui_thread;
    };
    // The callbacks run after this function has returned, from the caller's event loop. That is
    // why the local on_ui_thread is captured by copy, while received belongs to the caller and
    // must outlive the deliveries.
    const CommandSink sink{channel,
                           [&received, on_ui_thread](const QStringList& batch) {
                               on_ui_thread();
                               received.batches.push_back(batch);
                               received.events << "lines";
                           },
                           [&received, on_ui_thread] {
                               on_ui_thread();
                               received.events << "done";
                           }};
    // The first test looks for this vector and the 1234 ms in its runner, to see that both arrive
    // unchanged.
    std::thread worker(run_command_worker, ArgumentVector{"tool", "-x"}, UTF8,
                       std::chrono::milliseconds(1234), runner, sink, OutputHold());
    // Blocks the event loop until the worker ends, so what it posted is still waiting when this
    // returns.
    worker.join();
}

} // namespace

class CommandWorkerTest : public QObject {
    Q_OBJECT

private slots:
    void lines_arrive_in_order_in_batches_then_the_completion() {
        constexpr int count = 5000;
        std::string output;
        QStringList expected;
        for (int i = 0; i < count; ++i) {
            output += "line " + std::to_string(i) + "\n";
            expected << QStringLiteral("  line %1").arg(i);
        }
        // The closing message is an ordinary line, so 5001 are expected; "done" is a separate
        // event.
        expected << QStringLiteral("Command completed successfully.");
        ArgumentVector ran;
        std::chrono::milliseconds limit{0};
        // Runs on the worker thread and writes locals of the test. They may be read without a lock
        // because run_worker() joins that thread first.
        const ProcessRunner runner = [&](const ArgumentVector& cmd,
                                         std::chrono::milliseconds time_limit,
                                         const OutputHold&) -> ProcessResult {
            ran = cmd;
            limit = time_limit;
            return ProcessOutput{output, "", 0};
        };
        QObject receiver;
        const auto channel = UiChannel::create(&receiver);
        Received received;

        run_worker(runner, channel, received);
        QCOMPARE(ran, (ArgumentVector{"tool", "-x"}));
        QCOMPARE(limit, std::chrono::milliseconds(1234));
        // Posted, not called: nothing reaches the sink before the UI thread's event loop runs.
        QVERIFY(received.events.isEmpty());

        // Runs the event loop, which delivers the posted calls.
        QTRY_VERIFY(received.events.contains("done"));
        QVERIFY(received.batches.size() > 1);
        QCOMPARE(received.lines(), expected);
        // Together with the next check: the completion comes once, with no line after it.
        QCOMPARE(received.events.count("done"), qsizetype{1});
        QCOMPARE(received.events.last(), QStringLiteral("done"));
        QVERIFY(received.all_on_ui_thread);
    }

    void a_run_that_throws_still_completes_data() {
        QTest::addColumn<int>("thrown");
        QTest::addColumn<QString>("line");
        QTest::newRow("a standard exception") << 0 << "Error: runner broke";
        // The text of bad_alloc::what() depends on the library, so a fixed line is expected in its
        // place.
        QTest::newRow("memory running out") << 1 << "Error: Out of memory";
        QTest::newRow("something that is no exception") << 2 << "Error: Unknown failure";
    }
    void a_run_that_throws_still_completes() {
        QFETCH(int, thrown);
        QFETCH(QString, line);
        const ProcessRunner runner = [thrown](const ArgumentVector&, std::chrono::milliseconds,
                                              const OutputHold&) -> ProcessResult {
            switch (thrown) {
            case 0:
                throw std::runtime_error("runner broke");
            case 1:
                throw std::bad_alloc();
            default:
                // Throws the int itself, which a handler for std::exception does not catch.
                throw thrown;
            }
        };
        QObject receiver;
        const auto channel = UiChannel::create(&receiver);
        Received received;

        run_worker(runner, channel, received);
        QTRY_VERIFY(received.events.contains("done"));
        // One batch and then the completion, so a failed run also ends for the window, and without
        // a success line.
        QCOMPARE(received.events, (QStringList{"lines", "done"}));
        QCOMPARE(received.lines(), QStringList{line});
        QVERIFY(received.all_on_ui_thread);
    }
};

BRENVIK_TEST_MAIN(CommandWorkerTest)
#include "command_worker_test.moc"
