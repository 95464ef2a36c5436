#pragma once

#include <QString>

namespace brenvik {

inline const QString APP_TITLE = QStringLiteral("Brenvik Compression Tool");
inline const QString BUILD_VERSION = QStringLiteral(BRENVIK_VERSION);

// "Brenvik Compression Tool v0.2.0": the window title and the first line of About.
QString window_title();

QString credits_text();
QString changelog_text();
QString about_text();

} // namespace brenvik
