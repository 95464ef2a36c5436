#pragma once

#include <QLayout>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <optional>
#include <vector>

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
