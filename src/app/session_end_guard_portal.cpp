#include "app/session_end_guard.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QVariantMap>
#include <optional>

namespace brenvik {

namespace {

const QString PORTAL_SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");

// What the desktop is asked to hold back: logging out (which ends the session, shut-down
// included) and suspending.
constexpr uint INHIBIT_LOGOUT = 1;
constexpr uint INHIBIT_SUSPEND = 4;

void close_request(const QString& handle) {
    QDBusConnection::sessionBus().send(QDBusMessage::createMethodCall(
        PORTAL_SERVICE, handle, QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Close")));
}

} // namespace

// The desktop portal's Inhibit, which GNOME, KDE and the other desktops serve on the session
// bus; it holds for as long as the request it returns is not closed. The call is answered
// later, so the UI thread never waits for it; where nothing answers, nothing is held.
struct SessionEndGuard::Native {
    QObject replies; // parent of the calls not yet answered
    bool wanted = false;
    int asked = 0; // the number of the latest Inhibit call
    std::optional<QString> request;

    ~Native() {
        if (request) {
            close_request(*request);
        }
    }
};

SessionEndGuard::SessionEndGuard(QWidget&) : native_(std::make_unique<Native>()) {}

SessionEndGuard::~SessionEndGuard() = default;

void SessionEndGuard::hold(const QString& reason) {
    Native& native = *native_;
    native.wanted = true;
    QDBusMessage call = QDBusMessage::createMethodCall(
        PORTAL_SERVICE, QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
    call << QString() << (INHIBIT_LOGOUT | INHIBIT_SUSPEND)
         << QVariantMap{{QStringLiteral("reason"), reason}};
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), &native.replies);
    const int asked = ++native.asked;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &native.replies,
                     [&native, watcher, asked] {
                         watcher->deleteLater();
                         const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
                         if (reply.isError()) {
                             return;
                         }
                         const QString handle = reply.value().path();
                         // Granted after the last run ended, or for an earlier run.
                         if (!native.wanted || asked != native.asked) {
                             close_request(handle);
                             return;
                         }
                         native.request = handle;
                     });
}

void SessionEndGuard::let_go() {
    Native& native = *native_;
    native.wanted = false;
    if (native.request) {
        close_request(*native.request);
        native.request.reset();
    }
}

} // namespace brenvik
