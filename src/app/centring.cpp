#include "app/centring.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace brenvik {

namespace {
// Floor division, so that a window wider than the screen lands where the formula says.
int half_down(int value) {
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}
} // namespace

QPoint centred_position(const QRect& screen, const QSize& window) {
    return {screen.x() + half_down(screen.width()) - half_down(window.width()),
            screen.y() + half_down(screen.height()) - half_down(window.height())};
}

void centre_on_primary_screen(QWidget& window) {
    if (QLayout* layout = window.layout()) {
        layout->activate();
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    window.move(centred_position(screen->geometry(), window.size()));
}

} // namespace brenvik
