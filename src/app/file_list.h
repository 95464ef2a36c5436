#pragma once

#include <QTreeWidget>
#include <array>
#include <vector>

namespace brenvik {

struct FileRow;

// The list of disc images: headings and rows only, one selected row at most, never sorted
// by a heading click; once a row is selected, one stays selected until the list is filled
// again. All three columns stretch: width beyond their natural widths is
// shared among them, and neither that nor a drag makes a column narrower than its minimum.
class FileList final : public QTreeWidget {
public:
    static constexpr int NATURAL_ROWS = 6;
    static constexpr std::array<int, 3> NATURAL_WIDTHS = {320, 100, 60};
    static constexpr std::array<int, 3> MINIMUM_WIDTHS = {200, 60, 40};

    // Where a row keeps its path: the exact bytes the file system names the file by.
    static constexpr int ID_ROLE = Qt::UserRole;

    explicit FileList(QWidget* parent = nullptr);

    // Adds a row for each scanned file, its path kept under ID_ROLE.
    void add_rows(const std::vector<FileRow>& rows);

    // The row that was selected when the latest mouse press began.
    QTreeWidgetItem* last_selected_on_press() const { return selected_before_press_; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void announce_current_row();
    int row_height() const;
    void share_width();
    void keep_minimum(int column, int new_width);

    QTreeWidgetItem* selected_before_press_ = nullptr;
    bool adjusting_ = false;
    int last_viewport_width_ = -1;
};

} // namespace brenvik
