#pragma once

#include <QString>

namespace brenvik {

inline const QString APP_TITLE = QStringLiteral("Brenvik Compression Tool");
inline const QString BUILD_VERSION = QStringLiteral(BRENVIK_VERSION);
// The desktop's name for the program, which its launcher entry and icon also carry.
inline const QString APP_ID = QStringLiteral(BRENVIK_APP_ID);

// "Brenvik Compression Tool v0.2.0": the window title and the first line of About.
QString window_title();

QString credits_text();
QString changelog_text();
QString about_text();

} // namespace brenvik
