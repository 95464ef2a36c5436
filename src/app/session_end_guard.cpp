#include "app/session_end_guard.h"

namespace brenvik {

// The first run's reason stands while others join it: the desktop portal takes no new one.
void SessionEndGuard::run_started(const QString& reason) {
    if (runs_++ == 0) {
        reason_ = reason;
        hold(reason_);
    }
}

void SessionEndGuard::run_ended() {
    if (runs_ == 0) {
        return;
    }
    if (--runs_ == 0) {
        reason_.clear();
        let_go();
    }
}

QString session_end_reason(const QString& source_name, const QString& output_name) {
    return QStringLiteral("Compressing ") + source_name + QStringLiteral(" to ") + output_name +
           QStringLiteral(" \u2014 ending now leaves a partial image");
}

} // namespace brenvik
