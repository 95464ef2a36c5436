/*
 * Lays items out top to bottom across the full width and shares spare height among those marked
 * Grows. Both add_region overloads and addItem end in add, which keeps the order of insertion; the
 * size methods and setGeometry walk that list. The stack owns its items until takeAt hands them
 * out.
 */
#include "app/region_stack.h"

#include <algorithm>
#include <cstddef>

namespace brenvik {

RegionStack::~RegionStack() {
    // takeAt returns null once the stack is empty, which ends the loop. Deleting a widget's item
    // leaves the widget itself to its parent.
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
    // A layout is itself a layout item, so it needs no wrapper as a widget does.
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
        // Widths take the maximum and heights add up: 100 by 20 above 80 by 30 gives 100 by 50
        // before margins.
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
        // Dividing what is left by the regions still to grow loses no pixel: 7 over two regions
        // gives 3, then 4. In an area below the natural height extra is negative, and these
        // regions shrink instead.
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
