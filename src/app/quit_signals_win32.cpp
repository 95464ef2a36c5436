#include "app/quit_signals.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <windows.h>

namespace brenvik {

namespace {

// Windows tells a program with a window to end by WM_CLOSE to that window (taskkill without
// /f, the taskbar's "Close window", launchers), which closes it as Quit does. While a box of
// the window is open, Qt leaves a close of the window it holds unanswered; the box is then
// closed as "No" and the program quits all the same.
class CloseWhileBoxOpen final : public QAbstractNativeEventFilter {
public:
    CloseWhileBoxOpen(QObject* context, std::function<void()> quit)
        : context_(context), quit_(std::move(quit)) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override {
        auto* const window = qobject_cast<QWidget*>(context_);
        if (type != "windows_generic_MSG" || window == nullptr) {
            return false;
        }
        const MSG* const received = static_cast<const MSG*>(message);
        if (received->message != WM_CLOSE ||
            received->hwnd != reinterpret_cast<HWND>(window->winId()) ||
            QApplication::activeModalWidget() == nullptr) {
            return false;
        }
        // Not inside the window's own message handling: the box's event loop runs it next.
        QTimer::singleShot(0, context_, [quit = quit_] {
            quit();
            QCoreApplication::exit(0);
        });
        // A posted message reaches the filters from the event loop, which has no result.
        if (result != nullptr) {
            *result = 0;
        }
        return true;
    }

private:
    QObject* context_;
    std::function<void()> quit_;
};

CloseWhileBoxOpen* close_filter = nullptr;

} // namespace

QuitSignals::QuitSignals(QObject* context, std::function<void()> quit) {
    close_filter = new CloseWhileBoxOpen(context, std::move(quit));
    QCoreApplication::instance()->installNativeEventFilter(close_filter);
}

QuitSignals::~QuitSignals() {
    QCoreApplication::instance()->removeNativeEventFilter(close_filter);
    delete close_filter;
    close_filter = nullptr;
}

// Windows ends no program by a signal it would expect to see again.
void QuitSignals::end_as_signalled() const {}

} // namespace brenvik
