#pragma once

#include <QString>

class QWidget;

namespace brenvik {

// Says `text` to screen readers through the system's own notification, for bridges that do
// not pass Qt's on: Qt 6.4's UI Automation bridge forwards no ObjectShow, so Narrator and NVDA
// would hear nothing of a notification that Orca speaks. Gives whether the system took it:
// false where it has no such notification (before Windows 10 1709, wine) or needs none.
bool announce_to_system(QWidget& window, const QString& text);

} // namespace brenvik
