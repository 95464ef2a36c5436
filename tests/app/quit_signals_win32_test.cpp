// WM_CLOSE to the window (taskkill without /f, the taskbar's "Close window") quits the
// program as Quit does, also while a box is open, which Qt would otherwise leave waiting.
// The message is given to the program's native event filters as Windows' own dispatch
// gives it.

#include "app/quit_signals.h"
#include "support/test_main.h"
#include "support/windows_message.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

using namespace brenvik;

namespace {

// Whether the program's filters took a WM_CLOSE to `window` from Qt's own handling. taskkill
// posts it, so it comes from the event loop.
bool close_taken_from_qt(QWidget& window) {
    return filtered_message(window, WM_CLOSE, 0, Delivery::Posted).has_value();
}

} // namespace

class QuitSignalsWin32Test : public QObject {
    Q_OBJECT

private slots:
    void a_close_while_a_box_is_open_quits() {
        QMainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int quits = 0;
        const QuitSignals quit_signals(&window, [&] {
            ++quits;
            window.close();
        });
        // Without a box, Qt closes the window itself, as Quit would.
        QVERIFY(!close_taken_from_qt(window));

        QMessageBox box(QMessageBox::Question, "Confirm Compression", "Compress game.iso to CHD?",
                        QMessageBox::Yes | QMessageBox::No, &window);
        bool taken = false;
        QTimer::singleShot(200, &window, [&] { taken = close_taken_from_qt(window); });
        const int answer = box.exec();

        QVERIFY(taken);
        QCOMPARE(quits, 1);
        QVERIFY(answer != QMessageBox::Yes);
        QVERIFY(!window.isVisible());
    }
};

BRENVIK_TEST_MAIN(QuitSignalsWin32Test)

#include "quit_signals_win32_test.moc"
