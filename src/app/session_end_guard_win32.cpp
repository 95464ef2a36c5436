#include "app/session_end_guard.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>
#include <windows.h>

namespace brenvik {

// Windows asks every top-level window with WM_QUERYENDSESSION before it ends the session;
// the reason is what its "These apps are preventing shutdown" screen shows for the window.
struct SessionEndGuard::Native final : QAbstractNativeEventFilter {
    explicit Native(QWidget& window_to_name) : window(window_to_name) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~Native() override {
        if (holding) {
            release();
        }
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override {
        if (!holding || type != "windows_generic_MSG") {
            return false;
        }
        if (static_cast<const MSG*>(message)->message != WM_QUERYENDSESSION) {
            return false;
        }
        // A posted message reaches the filters from the event loop, which has no result.
        if (result != nullptr) {
            *result = FALSE;
        }
        return true;
    }

    void release() {
        ShutdownBlockReasonDestroy(reinterpret_cast<HWND>(window.winId()));
        SetThreadExecutionState(ES_CONTINUOUS);
        holding = false;
    }

    QWidget& window;
    bool holding = false;
};

SessionEndGuard::SessionEndGuard(QWidget& window) : native_(std::make_unique<Native>(window)) {}

SessionEndGuard::~SessionEndGuard() = default;

void SessionEndGuard::hold(const QString& reason) {
    // A system that cannot show the reason still gets the refusal.
    ShutdownBlockReasonCreate(reinterpret_cast<HWND>(native_->window.winId()),
                              reinterpret_cast<const wchar_t*>(reason.utf16()));
    // The thread that asks is the UI thread, which lives as long as the program.
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    native_->holding = true;
}

void SessionEndGuard::let_go() {
    native_->release();
}

} // namespace brenvik
