#pragma once

#include <thread>

namespace brenvik {

// Where Qt's menu bar and accessibility bridge speak D-Bus, the first of them to need the
// session bus (the menu bar as it is made, the bridge at the first text a widget is given)
// waits while Qt connects to it, and where no session bus runs, while D-Bus starts one.
// Connecting on a thread of its own lets the UI thread do its other set-up meanwhile; both
// then share the one connection. The thread ends once connected; where Qt speaks no D-Bus
// none is started.
std::jthread connect_session_bus_beside();

} // namespace brenvik
