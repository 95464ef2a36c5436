#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QApplication;

namespace brenvik {

// The theme preference "clam", "alt", "default" in Qt's terms: "clam" is Fusion, "alt" is
// Windows, "default" is whatever Qt picked. Gives the style to set, or nothing to keep
// Qt's own choice.
std::optional<QString> preferred_style(const QStringList& offered);
void apply_preferred_style(QApplication& application);

} // namespace brenvik
