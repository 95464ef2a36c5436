#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <optional>

class QApplication;
class QIcon;
class QWidget;

namespace brenvik {

// The theme preference "clam", "alt", "default" in Qt's terms: "clam" is Fusion, "alt" is
// Windows, "default" is whatever Qt picked. Gives the style to set, or nothing to keep
// Qt's own choice.
std::optional<QString> preferred_style(const QStringList& offered);
void apply_preferred_style(QApplication& application);

// x = W div 2 - w div 2, y = H div 2 - h div 2 on the given screen area, offset by its
// origin; negative values are kept.
QPoint centred_position(const QRect& screen, const QSize& window);

// Moves `window` to the centre of the primary screen once pending layout is done.
void centre_on_primary_screen(QWidget& window);

// The program's icon in every size the build drew it at.
QIcon window_icon();

} // namespace brenvik
