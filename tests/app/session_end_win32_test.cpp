// Windows asks each top-level window with WM_QUERYENDSESSION before log-off, shut-down or
// an update's restart: the answer is "no" while a compression runs, "yes" otherwise. The
// message is given to the program's native event filters as Windows' own dispatch gives it;
// whether the log-off screen then shows the reason, wine cannot show (it has no
// ShutdownBlockReasonQuery), so the reason is read from the guard.

#include "app/file_list.h"
#include "app/session_end_guard.h"
#include "support/app_harness.h"

#include <QAbstractEventDispatcher>
#include <QPushButton>
#include <QTest>
#include <QTreeWidgetItem>
#include <windows.h>

using namespace brenvik;

namespace {

// Whether the program lets the session end, as the answer to WM_QUERYENDSESSION.
bool lets_session_end(QWidget& window) {
    MSG message{};
    message.hwnd = reinterpret_cast<HWND>(window.winId());
    message.message = WM_QUERYENDSESSION;
    message.lParam = ENDSESSION_LOGOFF;
    qintptr result = TRUE;
    const bool answered = QAbstractEventDispatcher::instance()->filterNativeEvent(
        "windows_generic_MSG", &message, &result);
    return !answered || result != FALSE;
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
        app.dir_var.set(images.path());
        app._populate_file_list();
        const QList<QTreeWidgetItem*> rows =
            app.file_tree->findItems("game.iso", Qt::MatchExactly, 0);
        QCOMPARE(rows.size(), qsizetype{1});
        app.file_tree->setCurrentItem(rows.front());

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

QTEST_MAIN(SessionEndWin32Test)
#include "session_end_win32_test.moc"
