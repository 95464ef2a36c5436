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
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace brenvik {

namespace {
// Floor division, so that a window wider than the screen lands where the formula says.
int half_down(int value) {
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}
} // namespace

std::optional<QString> preferred_style(const QStringList& offered) {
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

// Each size is a resource of its bare pixels (premultiplied RGBA), named after its size.
QIcon window_icon() {
    QIcon icon;
    const QDir directory(QStringLiteral(":/brenvik/window-icon"));
    for (const QString& name : directory.entryList()) {
        const QResource pixels(directory.filePath(name));
        const int size = QFileInfo(name).baseName().toInt();
        QImage image(size, size, QImage::Format_RGBA8888_Premultiplied);
        if (size <= 0 || pixels.size() != image.sizeInBytes()) {
            continue;
        }
        std::memcpy(image.bits(), pixels.data(), static_cast<std::size_t>(pixels.size()));
        icon.addPixmap(QPixmap::fromImage(std::move(image)));
    }
    return icon;
}

RegionStack::~RegionStack() {
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void RegionStack::add_region(QWidget* widget, Growth growth) {
    addChildWidget(widget);
    add(new QWidgetItem(widget), growth);
}

void RegionStack::add_region(QLayout* layout, Growth growth) {
    addChildLayout(layout);
    add(layout, growth);
}

void RegionStack::addItem(QLayoutItem* item) {
    add(item, Growth::Fixed);
}

void RegionStack::add(QLayoutItem* item, Growth growth) {
    regions_.push_back({item, growth});
    invalidate();
}

int RegionStack::count() const {
    return static_cast<int>(regions_.size());
}

QLayoutItem* RegionStack::itemAt(int index) const {
    return index >= 0 && index < count() ? regions_[static_cast<std::size_t>(index)].item : nullptr;
}

QLayoutItem* RegionStack::takeAt(int index) {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    QLayoutItem* item = regions_[static_cast<std::size_t>(index)].item;
    regions_.erase(regions_.begin() + index);
    invalidate();
    return item;
}

QSize RegionStack::sizeHint() const {
    QSize natural(0, 0);
    for (const Region& region : regions_) {
        const QSize hint = region.item->sizeHint();
        natural = {std::max(natural.width(), hint.width()), natural.height() + hint.height()};
    }
    const QMargins margins = contentsMargins();
    return natural.grownBy(margins);
}

QSize RegionStack::minimumSize() const {
    int width = 0;
    for (const Region& region : regions_) {
        width = std::max(width, region.item->minimumSize().width());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), sizeHint().height()};
}

void RegionStack::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect area = contentsRect();
    int extra = area.height();
    int growing = 0;
    for (const Region& region : regions_) {
        extra -= region.item->sizeHint().height();
        growing += region.growth == Growth::Grows ? 1 : 0;
    }
    int top = area.top();
    for (const Region& region : regions_) {
        int height = region.item->sizeHint().height();
        if (region.growth == Growth::Grows) {
            // An odd pixel goes to the later region.
            const int share = extra / growing;
            height += share;
            extra -= share;
            --growing;
        }
        region.item->setGeometry(QRect(area.left(), top, area.width(), height));
        top += height;
    }
}

} // namespace brenvik
