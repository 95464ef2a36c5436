#include "app/file_list.h"

#include "app/text_bridge.h"
#include "browser/file_scan.h"

#include <QAccessible>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <numeric>

namespace brenvik {

FileList::FileList(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(3);
    setHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Size"), QStringLiteral("Type")});
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    QHeaderView* heading = header();
    heading->setDefaultAlignment(Qt::AlignCenter);
    heading->setSectionsClickable(false);
    heading->setSectionsMovable(false);
    heading->setStretchLastSection(false);
    heading->setMinimumSectionSize(*std::min_element(MINIMUM_WIDTHS.begin(), MINIMUM_WIDTHS.end()));
    heading->setSectionResizeMode(QHeaderView::Interactive);
    for (int column = 0; column < 3; ++column) {
        heading->resizeSection(column, NATURAL_WIDTHS[static_cast<std::size_t>(column)]);
    }
    connect(heading, &QHeaderView::sectionResized, this,
            [this](int column, int, int new_width) { keep_minimum(column, new_width); });
}

// Single selection lets Ctrl+click and Ctrl+Space clear the selected row, and a click below the
// rows clear the selection, which would leave the chosen file chosen with no row shown for it:
// on a row they select it as a click does, and below the rows a click changes nothing.
QItemSelectionModel::SelectionFlags FileList::selectionCommand(const QModelIndex& index,
                                                               const QEvent* event) const {
    if (!index.isValid()) {
        return QItemSelectionModel::NoUpdate;
    }
    const QItemSelectionModel::SelectionFlags command = QTreeWidget::selectionCommand(index, event);
    if (command.testFlag(QItemSelectionModel::Deselect)) {
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    }
    return command;
}

// The height of a row as the style lays out one line of text in it, which is what the
// rows get; known before any row exists.
int FileList::row_height() const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = QStringLiteral("Xg");
    return style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).height();
}

QSize FileList::sizeHint() const {
    const int frame = 2 * frameWidth();
    const int natural_width = std::accumulate(NATURAL_WIDTHS.begin(), NATURAL_WIDTHS.end(), 0);
    return {natural_width + frame + verticalScrollBar()->sizeHint().width(),
            header()->sizeHint().height() + NATURAL_ROWS * row_height() + frame};
}

void FileList::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    if (viewport()->width() != last_viewport_width_) {
        last_viewport_width_ = viewport()->width();
        share_width();
    }
}

void FileList::mousePressEvent(QMouseEvent* event) {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    selected_before_press_ = selected.isEmpty() ? nullptr : selected.front();
    QTreeWidget::mousePressEvent(event);
}

// Qt tells assistive technology that the list has the focus only after this handler, and so
// drowns the current row, which the handler itself may have made current. The row is told
// again once that has gone out, so that a screen reader names it on entering the list.
void FileList::focusInEvent(QFocusEvent* event) {
    QTreeWidget::focusInEvent(event);
    QMetaObject::invokeMethod(this, &FileList::announce_current_row, Qt::QueuedConnection);
}

void FileList::announce_current_row() {
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid() || !QAccessible::isActive()) {
        return;
    }
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(this);
    QAccessibleEvent focused(list->tableInterface()->cellAt(current.row(), 0), QAccessible::Focus);
    QAccessible::updateAccessibility(&focused);
}

// Gives every column an equal share of the difference between the list's width and the
// columns' natural widths, without going below a column's minimum.
void FileList::share_width() {
    const int natural_total = std::accumulate(NATURAL_WIDTHS.begin(), NATURAL_WIDTHS.end(), 0);
    const int extra = viewport()->width() - natural_total;
    adjusting_ = true;
    int remainder = extra % 3;
    for (std::size_t column = 0; column < 3; ++column) {
        int share = extra / 3;
        if (remainder > 0) {
            ++share;
            --remainder;
        }
        header()->resizeSection(static_cast<int>(column),
                                std::max(MINIMUM_WIDTHS[column], NATURAL_WIDTHS[column] + share));
    }
    adjusting_ = false;
}

void FileList::keep_minimum(int column, int new_width) {
    const int minimum = MINIMUM_WIDTHS[static_cast<std::size_t>(column)];
    if (adjusting_ || new_width >= minimum) {
        return;
    }
    adjusting_ = true;
    header()->resizeSection(column, minimum);
    adjusting_ = false;
}

void FileList::add_rows(const std::vector<FileRow>& rows) {
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const FileRow& row : rows) {
        auto* item = new QTreeWidgetItem(QStringList{text_from_utf8(row.display_name),
                                                     QString::fromStdString(row.size_text),
                                                     QString::fromStdString(row.type_text)});
        item->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignCenter);
        item->setData(0, ID_ROLE, QByteArray(row.id.data(), static_cast<qsizetype>(row.id.size())));
        items.append(item);
    }
    addTopLevelItems(items);
}

} // namespace brenvik
