#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace brenvik {

// x = W div 2 - w div 2, y = H div 2 - h div 2 on the given screen area, offset by its
// origin; negative values are kept.
QPoint centred_position(const QRect& screen, const QSize& window);

// Moves `window` to the centre of the primary screen once pending layout is done.
void centre_on_primary_screen(QWidget& window);

} // namespace brenvik
