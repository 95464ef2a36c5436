#include "app/system_announcement.h"

namespace brenvik {

// AT-SPI passes Qt's notification on: screen readers hear it without more.
bool announce_to_system(QWidget&, const QString&) {
    return false;
}

} // namespace brenvik
