// "BIN2ISO" and the command runner in the window: buttons, status, the order of the lines
// and of the completion, and failures.

#include "support/app_harness.h"
#include "support/test_main.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <new>
#include <stdexcept>

using namespace brenvik;

namespace {

QStringList after_detection(const QStringList& lines) {
    return lines.mid(5);
}

// The stand-in's action that writes `bytes` to standard output ("out") or error ("err").
QString write(const char* stream, const QByteArray& bytes) {
    return QString::fromLatin1(stream) + QStringLiteral("hex=") +
           QString::fromLatin1(bytes.toHex());
}

} // namespace

class Bin2isoTest : public QObject {
    Q_OBJECT

private slots:
    void missing_bin2iso_shows_a_box() {
        StandInTools tools;
        AppHarness harness(tools);
        const QStringList log_before = harness.log();
        harness.app->_on_bin2iso();
        QCOMPARE(harness.dialogs.shown.size(), std::size_t{1});
        QCOMPARE(harness.dialogs.shown[0].kind, ScriptedDialogs::Kind::Error);
        QCOMPARE(harness.dialogs.shown[0].title, QStringLiteral("Error"));
        QCOMPARE(harness.dialogs.shown[0].text, QStringLiteral("bin2iso not found."));
        QCOMPARE(harness.log(), log_before);
        QCOMPARE(harness.app->status_var.get(), QStringLiteral("Ready"));
    }

    void runs_in_the_background_and_reports_in_order() {
        StandInTools tools;
        tools.add_program("bin2iso", {write("err", "warn\n"),
                                      write("out", "\n  first\r\n\n  \nsecond\rthird \n\n"),
                                      "sleep=500", "exit=3"});
        AppHarness harness(tools);
        BrenvikApp& app = *harness.app;
        QVERIFY(app.bin2iso_btn->isEnabled());

        QTest::mouseClick(app.bin2iso_btn, Qt::LeftButton);
        // Started: the button is off, the status says so, the window is not blocked.
        QVERIFY(!app.bin2iso_btn->isEnabled());
        QVERIFY(app.compress_btn->isEnabled());
        QCOMPARE(app.status_bar->text(), QStringLiteral("Running BIN2ISO..."));
        QCOMPARE(after_detection(harness.log()),
                 QStringList{"Running: " + tools.found_path("bin2iso")});

        QTRY_COMPARE(app.status_bar->text(), QStringLiteral("Ready"));
        QCOMPARE(
            after_detection(harness.log()),
            (QStringList{"Running: " + tools.found_path("bin2iso"), "  first", "  ", "    ",
                         "  second", "  third", "  [stderr] warn", "Command exited with code 3"}));
        QVERIFY(app.bin2iso_btn->isEnabled());
        QVERIFY(app.compress_btn->isEnabled());
    }

    void failures_give_one_error_line_and_still_complete_data() {
        // No actions: a file that is found as the tool but cannot be started, for want of
        // the executable bit on POSIX, as no program on Windows.
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("line");
        QTest::newRow("time limit")
            << QStringList{"sleep=5000"} << "Error: Command timed out after 1 hour.";
        // Windows decodes with its ANSI code page, a single-byte one here, in which every
        // byte is a character.
        if (!IS_WINDOWS) {
            QTest::newRow("undecodable output")
                << QStringList{write("out", "fine\n"), write("err", "bad \377\n")} << "Error: ";
        }
        QTest::newRow("not executable")
            << QStringList{} << (IS_WINDOWS ? "Error: " : "Error: Permission denied");
    }
    void failures_give_one_error_line_and_still_complete() {
        QFETCH(QStringList, actions);
        QFETCH(QString, line);
        StandInTools tools;
        if (actions.isEmpty()) {
            tools.add("bin2iso", QString());
            QFile::setPermissions(tools.path("bin2iso"), QFile::ReadOwner | QFile::WriteOwner);
        } else {
            tools.add_program("bin2iso", actions);
        }
        AppHarness harness(tools, std::chrono::milliseconds(400));
        harness.app->_on_bin2iso();
        QTRY_COMPARE(harness.app->status_var.get(), QStringLiteral("Ready"));
        const QStringList lines = after_detection(harness.log());
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[1].startsWith(line), qPrintable(lines[1]));
        QVERIFY(harness.app->bin2iso_btn->isEnabled());
    }

    // Whatever fails inside a run (memory running out while collecting a flood of output,
    // or anywhere after) shows as one error line; the completion still comes, and a tool
    // that was started has finished its work rather than been killed.
    void failure_inside_a_run_is_one_error_line_data() {
        QTest::addColumn<bool>("throws_while_collecting");
        QTest::newRow("while collecting output") << true;
        QTest::newRow("in the worker") << false;
    }
    void failure_inside_a_run_is_one_error_line() {
        QFETCH(bool, throws_while_collecting);
        StandInTools tools;
        QStringList chatter;
        for (int i = 0; i < 10; ++i) {
            chatter << write("out", "out\n") << write("err", "err\n") << "sleep=20";
        }
        tools.add_program("bin2iso", chatter << "pidfile=" + tools.path("finished"));
        const ProcessRunner runner =
            throws_while_collecting
                ? ProcessRunner([](const ArgumentVector& cmd, std::chrono::milliseconds limit,
                                   const OutputHold&) {
                      return run_process(cmd, limit, [](std::string&, std::string_view) {
                          throw std::bad_alloc();
                      });
                  })
                : ProcessRunner([](const ArgumentVector&, std::chrono::milliseconds,
                                   const OutputHold&) -> ProcessResult {
                      throw std::runtime_error("worker broke");
                  });
        AppHarness harness(tools, std::chrono::seconds(60), runner);
        harness.app->_on_bin2iso();
        QTRY_COMPARE(harness.app->status_var.get(), QStringLiteral("Ready"));
        const QString expected = throws_while_collecting ? QStringLiteral("Error: Out of memory")
                                                         : QStringLiteral("Error: worker broke");
        QCOMPARE(after_detection(harness.log()),
                 (QStringList{"Running: " + tools.found_path("bin2iso"), expected}));
        QVERIFY(harness.app->bin2iso_btn->isEnabled());
        QCOMPARE(QFile::exists(tools.path("finished")), throws_while_collecting);
    }

    void any_completion_enables_both_buttons() {
        // Even without bin2iso: pressing it afterwards shows the box again.
        StandInTools tools;
        tools.add_program("chdman", {"sleep=300"});
        AppHarness harness(tools);
        BrenvikApp& app = *harness.app;
        QVERIFY(!app.bin2iso_btn->isEnabled());
        app.selected_file = "game.iso";
        app.selected_dir = "";
        app._on_compress();
        QVERIFY(!app.compress_btn->isEnabled());
        QCOMPARE(app.status_var.get(), QStringLiteral("Compressing..."));
        QTRY_VERIFY(app.compress_btn->isEnabled());
        QVERIFY(app.bin2iso_btn->isEnabled());
        QCOMPARE(app.status_var.get(), QStringLiteral("Ready"));
        app.bin2iso_btn->click();
        QCOMPARE(harness.dialogs.shown.back().text, QStringLiteral("bin2iso not found."));
    }
};

int main(int argc, char** argv) {
    const brenvik::PreparedApplication prepared(argc, argv);
    Bin2isoTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "bin2iso_test.moc"
