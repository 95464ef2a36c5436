/*
 * Prepares the application's look and the window's place: widget style, centring and icon. The
 * choice of style and the position are computed apart from the calls that apply them, so both can
 * be worked out without a screen.
 */
#include "app/window_setup.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLayout>
#include <QPixmap>
#include <QResource>
#include <QScreen>
#include <QStyleFactory>
#include <QWidget>
#include <cstddef>
#include <cstring>
#include <utility>

namespace brenvik {

namespace {
// Floor division, so that a window wider than the screen lands where the formula says.
int half_down(int value) {
    // For -3 this gives -(4 / 2) = -2, where plain division would give -1.
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}
} // namespace

std::optional<QString> preferred_style(const QStringList& offered) {
    // The order here is the preference, not the order offered.
    for (const QString& style : {QStringLiteral("Fusion"), QStringLiteral("Windows")}) {
        if (offered.contains(style, Qt::CaseInsensitive)) {
            return style;
        }
    }
    return std::nullopt;
}

void apply_preferred_style(QApplication& application) {
    if (const auto style = preferred_style(QStyleFactory::keys())) {
        application.setStyle(*style);
    }
}

// Each half is rounded before subtracting: a 1920 wide screen at x 0 and an 801 wide window give
// 960 - 400 = 560.
QPoint centred_position(const QRect& screen, const QSize& window) {
    return {screen.x() + half_down(screen.width()) - half_down(window.width()),
            screen.y() + half_down(screen.height()) - half_down(window.height())};
}

void centre_on_primary_screen(QWidget& window) {
    if (QLayout* layout = window.layout()) {
        // Applies pending layout changes first; otherwise size() could be out of date and the
        // window land off centre.
        layout->activate();
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    window.move(centred_position(screen->geometry(), window.size()));
}

// Each size is a resource of its bare pixels (premultiplied RGBA), named after its size.
QIcon window_icon() {
    QIcon icon;
    const QDir directory(QStringLiteral(":/brenvik/window-icon"));
    for (const QString& name : directory.entryList()) {
        const QResource pixels(directory.filePath(name));
        // A name that does not start with a number before its first dot gives 0 and is skipped
        // below.
        const int size = QFileInfo(name).baseName().toInt();
        QImage image(size, size, QImage::Format_RGBA8888_Premultiplied);
        // The byte count must match exactly, 32 x 32 x 4 = 4096 for size 32, which keeps the copy
        // within both buffers.
        if (size <= 0 || pixels.size() != image.sizeInBytes()) {
            continue;
        }
        std::memcpy(image.bits(), pixels.data(), static_cast<std::size_t>(pixels.size()));
        icon.addPixmap(QPixmap::fromImage(std::move(image)));
    }
    return icon;
}

} // namespace brenvik
