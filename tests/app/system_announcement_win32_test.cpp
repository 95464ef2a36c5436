// The end of a run said through UI Automation's notification, on a real window. Wine's
// uiautomationcore has no UiaRaiseNotificationEvent, so here the call must find it missing
// and go on; what Narrator or NVDA say when Windows has it, wine cannot show, and the call
// with the run's last line is checked through the status line's seam (accessibility_test).

#include "app/system_announcement.h"
#include "support/test_main.h"

#include <QMainWindow>
#include <QTest>
#include <windows.h>

using namespace brenvik;

class SystemAnnouncementWin32Test : public QObject {
    Q_OBJECT

private slots:
    void a_system_without_the_notification_goes_on() {
        QMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const HMODULE automation = LoadLibraryW(L"uiautomationcore.dll");
        const bool has_notification =
            automation != nullptr &&
            GetProcAddress(automation, "UiaRaiseNotificationEvent") != nullptr;
        if (has_notification) {
            QSKIP("this system has UiaRaiseNotificationEvent; the test is for one without");
        }
        QVERIFY(!announce_to_system(window, QStringLiteral("Command completed successfully.")));
        QVERIFY(window.isVisible());
    }
};

BRENVIK_TEST_MAIN(SystemAnnouncementWin32Test)

#include "system_announcement_win32_test.moc"
