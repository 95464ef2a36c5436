#include "app/session_end_guard.h"

namespace brenvik {

// No desktop portal to ask on this system: the session may end while a tool runs.
struct SessionEndGuard::Native {};

SessionEndGuard::SessionEndGuard(QWidget&) {}

SessionEndGuard::~SessionEndGuard() = default;

void SessionEndGuard::hold(const QString&) {}

void SessionEndGuard::let_go() {}

} // namespace brenvik
