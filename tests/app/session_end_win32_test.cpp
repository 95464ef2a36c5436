// Windows asks each top-level window with WM_QUERYENDSESSION before log-off, shut-down or
// an update's restart: the answer is "no" while a compression runs, "yes" otherwise. The
// message is given to the program's native event filters as Windows' own dispatch gives it;
// whether the log-off screen then shows the reason, wine cannot show (it has no
// ShutdownBlockReasonQuery), so the reason is read from the guard.

#include "app/session_end_guard.h"
#include "support/app_harness.h"
#include "support/test_main.h"
#include "support/windows_message.h"

#include <QPushButton>
#include <QTest>
#include <windows.h>

using namespace brenvik;

namespace {

// Whether the program lets the session end, as the answer to WM_QUERYENDSESSION.
bool lets_session_end(QWidget& window) {
    const std::optional<qintptr> answer =
        filtered_message(window, WM_QUERYENDSESSION, ENDSESSION_LOGOFF);
    return !answer || *answer != FALSE;
}

} // namespace

class SessionEndWin32Test : public QObject {
    Q_OBJECT

private slots:
    void log_off_waits_for_a_running_compression() {
        StandInTools stand_ins;
        const QString release = stand_ins.path("release");
        stand_ins.add_program("chdman", {"wait-for=" + release});
        QTemporaryDir images;
        write_file(images.filePath("game.iso"));
        AppHarness harness(stand_ins);
        BrenvikApp& app = *harness.app;
        harness.root.show();
        select_row(app, images.path(), "game.iso");

        QVERIFY(lets_session_end(harness.root));
        QTest::mouseClick(app.compress_btn, Qt::LeftButton);
        QCOMPARE(app.status_bar->text(), QStringLiteral("Compressing..."));
        QVERIFY(!lets_session_end(harness.root));
        QCOMPARE(app._session_end_guard().reason(),
                 QStringLiteral("Compressing game.iso to game.chd \u2014 ending now leaves a "
                                "partial image"));

        write_file(release);
        QTRY_COMPARE_WITH_TIMEOUT(app.status_bar->text(), QStringLiteral("Ready"), 30'000);
        QVERIFY(lets_session_end(harness.root));
    }
};

BRENVIK_TEST_MAIN(SessionEndWin32Test)

#include "session_end_win32_test.moc"
