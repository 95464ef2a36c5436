// Log-out and suspend are held back through the desktop portal while a compression runs,
// on a session bus of the test's own with a portal that records what it is asked.

#include "support/app_harness.h"
#include "support/test_main.h"

#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace brenvik;

namespace {

// Starts `program` and waits for its first line on standard output.
QString first_line(QProcess& process, const QString& program, const QStringList& arguments) {
    process.start(program, arguments);
    // An empty result stands for a program that did not start; a started program that prints no
    // whole line in time gives the same.
    if (!process.waitForStarted(10'000)) {
        return {};
    }
    // Waits in up to 100 rounds of at most 100 ms, about ten seconds. Testing for a whole line
    // keeps a half-written one from being taken as the answer.
    for (int tries = 0; tries < 100 && !process.canReadLine(); ++tries) {
        process.waitForReadyRead(100);
    }
    return QString::fromUtf8(process.readLine()).trimmed();
}

} // namespace

class SessionEndPosixTest : public QObject {
    Q_OBJECT

    QProcess bus_;
    QProcess portal_;
    // Reading a line takes it out of the pipe, so lines are kept here across polls. A test that
    // counts from index 0 clears this list first.
    QStringList calls_;

    // The portal's calls so far.
    QStringList calls() {
        while (portal_.canReadLine()) {
            calls_ << QString::fromUtf8(portal_.readLine()).trimmed();
        }
        return calls_;
    }

    // The QTRY macro leaves the function with a bare return when it fails, so this must return
    // void and hands the log out by reference.
    void compress(StandInTools& stand_ins, const QStringList& chdman_actions, QStringList& log) {
        stand_ins.add_program("chdman", chdman_actions);
        QTemporaryDir images;
        write_file(images.filePath("game.iso"));
        AppHarness harness(stand_ins);
        BrenvikApp& app = *harness.app;
        harness.root.show();
        select_row(app, images.path(), "game.iso");
        QTest::mouseClick(app.compress_btn, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(app.status_bar->text(), QStringLiteral("Ready"), 20'000);
        log = harness.log();
    }

private slots:
    void initTestCase() {
        const QString address =
            first_line(bus_, "dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (address.isEmpty()) {
            QFAIL("dbus-daemon (Debian package dbus) did not start");
        }
        // Set before the portal starts, because a child process inherits the environment as it is
        // at that moment.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        const QString portal =
            qEnvironmentVariable("BRENVIK_TEST_SOURCE_DIR") + "/tests/app/portal/fake-portal";
        QCOMPARE(first_line(portal_, portal, {}), QStringLiteral("ready"));
    }

    void cleanupTestCase() {
        portal_.kill();
        portal_.waitForFinished();
        bus_.kill();
        bus_.waitForFinished();
    }

    void a_compression_holds_log_out_and_suspend_until_it_ends() {
        StandInTools stand_ins;
        QStringList log;
        compress(stand_ins, {"sleep=1500"}, log);
        QCOMPARE(log.last(), QStringLiteral("Command completed successfully."));
        // Polled, since the portal's lines arrive through a pipe; each try calls calls(), which
        // also refreshes the calls_ read below.
        QTRY_COMPARE(calls().size(), qsizetype{2});
        const QStringList inhibit = calls_[0].split('|');
        QCOMPARE(inhibit.value(0), QStringLiteral("Inhibit"));
        // The portal's flags add up: 1 for log-out and 4 for suspend.
        QCOMPARE(inhibit.value(1), QStringLiteral("5"));
        QCOMPARE(inhibit.value(2), QStringLiteral("Compressing game.iso to game.chd \u2014 ending "
                                                  "now leaves a partial image"));
        // The fourth field names the request, so Close must name the one that Inhibit was given.
        QCOMPARE(calls_[1], "Close|" + inhibit.value(3));
    }

    // A run that may end before the portal answers still closes what the portal granted.
    void a_quick_run_also_closes_its_request() {
        calls_.clear();
        StandInTools stand_ins;
        QStringList log;
        compress(stand_ins, {}, log);
        QTRY_COMPARE(calls().size(), qsizetype{2});
        QVERIFY(calls_[0].startsWith("Inhibit|5|"));
        QCOMPARE(calls_[1], "Close|" + calls_[0].section('|', 3));
    }

    void an_idle_window_asks_nothing() {
        calls_.clear();
        StandInTools stand_ins;
        stand_ins.add_program("chdman", {});
        {
            AppHarness harness(stand_ins);
            harness.root.show();
            // Nothing can be polled for when no call is expected, so fixed waits give a stray one
            // time to arrive, here and after the window is gone.
            QTest::qWait(500);
        }
        QTest::qWait(200);
        QCOMPARE(calls(), QStringList());
    }

    void without_a_portal_the_compression_runs_as_ever() {
        // Test slots run in the order declared, so this one stays last: the portal is not started
        // again.
        portal_.kill();
        portal_.waitForFinished();
        StandInTools stand_ins;
        QStringList log;
        compress(stand_ins, {"out=done"}, log);
        QCOMPARE(log.mid(log.size() - 2),
                 (QStringList{"  done", "Command completed successfully."}));
    }
};

BRENVIK_TEST_MAIN(SessionEndPosixTest)
#include "session_end_posix_test.moc"
