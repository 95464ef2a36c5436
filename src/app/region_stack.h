#pragma once

#include <QLayout>
#include <vector>

namespace brenvik {

// The regions of a window, top to bottom, each across the full width at its natural height
// and with no space between them. Height beyond the natural height is shared equally by the
// regions that grow; a box layout's stretch would instead share the whole height in
// proportion, holding a region only to its minimum. The stack never asks for less than its
// natural height.
class RegionStack final : public QLayout {
public:
    enum class Growth { Fixed, Grows };

    RegionStack() = default;
    ~RegionStack() override;

    void add_region(QWidget* widget, Growth growth);
    void add_region(QLayout* layout, Growth growth);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Region {
        QLayoutItem* item;
        Growth growth;
    };

    void add(QLayoutItem* item, Growth growth);

    std::vector<Region> regions_;
};

} // namespace brenvik
