/*
 * Opens Qt's shared session bus connection on a separate thread.
 */
#include "app/session_bus.h"

#include <QDBusConnection>

namespace brenvik {

std::jthread connect_session_bus_beside() {
    return std::jthread([] { static_cast<void>(QDBusConnection::sessionBus()); });
}

} // namespace brenvik
