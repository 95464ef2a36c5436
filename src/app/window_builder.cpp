#include "app/window_builder.h"

#include "app/file_list.h"
#include "app/log_view.h"
#include "app/region_stack.h"
#include "app/status_line.h"
#include "app/text_bridge.h"
#include "tools/formats.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFont>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <span>
#include <vector>

namespace brenvik {

namespace {

// Segoe UI is Windows' own face. Where it is missing, the application's default face stands in
// for it: asked for a face it does not have, Qt first ranks every installed font to find a
// substitute (fontconfig's sort), a noticeable part of the window's start-up.
QFont ui_font(int points, bool bold) {
    const QString wanted = QStringLiteral("Segoe UI");
    const QString family =
        QFontDatabase::styles(wanted).isEmpty() ? QApplication::font().family() : wanted;
    return {family, points, bold ? QFont::Bold : QFont::Normal};
}

QFont log_font() {
    QFont font(QStringLiteral("Consolas"), 9);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

QFont file_label_font() {
    return ui_font(9, true);
}

QFont status_font() {
    return ui_font(8, false);
}

// `widget` with its own outer spacing, as the regions of the window have.
QLayout* spaced(QWidget* widget, QMargins spacing) {
    auto* cell = new QVBoxLayout;
    cell->setContentsMargins(spacing);
    cell->addWidget(widget);
    return cell;
}

QLayout* spaced(QLayout* inner, QMargins spacing) {
    auto* cell = new QVBoxLayout;
    cell->setContentsMargins(spacing);
    cell->addLayout(inner);
    return cell;
}

QGroupBox* labelled_frame(const QString& caption, int padding) {
    auto* frame = new QGroupBox(caption);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);
    return frame;
}

// A row of radio buttons and their caption, a group to assistive technology: a screen reader
// names the group as the focus enters it. It draws nothing of its own.
class RadioRow final : public QWidget {};

QAccessibleInterface* radio_row_role(const QString&, QObject* object) {
    if (auto* row = dynamic_cast<RadioRow*>(object)) {
        return new QAccessibleWidget(row, QAccessible::Grouping);
    }
    return nullptr;
}

// A caption and one exclusive group of radio buttons, one for each row of `choices` (formats
// or engines), keyed and labelled as the rows are.
template <typename Row>
QWidget* radio_row(QMainWindow& root, const QString& name, std::span<const Row> choices,
                   std::map<QString, QRadioButton*>& buttons) {
    QAccessible::installFactory(radio_row_role);
    auto* row_widget = new RadioRow;
    row_widget->setAccessibleName(name);
    auto* row = new QHBoxLayout(row_widget);
    row->setContentsMargins(0, 0, 0, 6);
    row->setSpacing(0);
    row->addWidget(new QLabel(name + QStringLiteral(":")));
    row->addSpacing(8);
    auto* group = new QButtonGroup(&root);
    for (const Row& choice : choices) {
        auto* button = new QRadioButton(text_from_utf8(choice.label));
        group->addButton(button);
        row->addSpacing(4);
        row->addWidget(button);
        row->addSpacing(4);
        buttons[text_from_utf8(choice.key)] = button;
    }
    row->addStretch(1);
    return row_widget;
}

// Tab enters a group of radio buttons at its checked button, as on other desktops; on its
// own, Qt enters at the button that last had the focus, whichever is checked.
void tab_to_checked_button(QMainWindow& root, const std::map<QString, QRadioButton*>& buttons) {
    auto tab_to_checked = [buttons] {
        for (const auto& [key, button] : buttons) {
            button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
        }
    };
    tab_to_checked();
    for (const auto& [key, button] : buttons) {
        QObject::connect(button, &QRadioButton::toggled, &root, [tab_to_checked](bool on) {
            if (on) {
                tab_to_checked();
            }
        });
    }
}

} // namespace

WindowMenu build_menu(QMainWindow& root) {
    WindowMenu menu;
    menu.bar = root.menuBar();

    QMenu* file_menu = menu.bar->addMenu(QStringLiteral("&File"));
    menu.quit = file_menu->addAction(QStringLiteral("Quit"));
    // The one binding of the key, so that it quits wherever the focus is; the menu shows it
    // beside the entry, and assistive technology reads it as the entry's key binding.
    menu.quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    menu.quit->setShortcutContext(Qt::ApplicationShortcut);

    QMenu* help_menu = menu.bar->addMenu(QStringLiteral("&Help"));
    menu.credits = help_menu->addAction(QStringLiteral("Credits"));
    menu.changelog = help_menu->addAction(QStringLiteral("Changelog"));
    help_menu->addSeparator();
    menu.about = help_menu->addAction(QStringLiteral("About"));
    return menu;
}

WindowWidgets build_window(QMainWindow& root, const QMenuBar& menu_bar) {
    WindowWidgets widgets;
    // The window follows the natural size of its contents and cannot be resized by the
    // user; the minimum size the window was given still holds, through the body.
    const QSize minimum = root.minimumSize();
    root.layout()->setSizeConstraint(QLayout::SetFixedSize);
    auto* body = new QWidget;
    body->setMinimumSize(minimum.width(),
                         std::max(0, minimum.height() - menu_bar.heightForWidth(minimum.width())));
    auto* regions = new RegionStack;
    regions->setContentsMargins(0, 0, 0, 0);
    body->setLayout(regions);
    root.setCentralWidget(body);

    // Region 1: the file browser.
    QGroupBox* top_frame = labelled_frame(QStringLiteral("File Browser"), 8);
    auto* dir_row = new QHBoxLayout;
    dir_row->setSpacing(0);
    dir_row->addWidget(new QLabel(QStringLiteral("Directory:")));
    widgets.dir_entry = new QLineEdit;
    widgets.dir_entry->setMinimumWidth(widgets.dir_entry->fontMetrics().averageCharWidth() * 60);
    dir_row->addSpacing(4);
    dir_row->addWidget(widgets.dir_entry, 1);
    dir_row->addSpacing(4);
    widgets.browse_btn = new QPushButton(QStringLiteral("Browse..."));
    dir_row->addWidget(widgets.browse_btn);
    dir_row->addSpacing(4);
    widgets.refresh_btn = new QPushButton(QStringLiteral("Refresh"));
    dir_row->addWidget(widgets.refresh_btn);
    auto* top_layout = static_cast<QVBoxLayout*>(top_frame->layout());
    top_layout->addLayout(spaced(dir_row, {0, 0, 0, 6}));
    auto* files_heading = new QLabel(QStringLiteral("Files (*.iso, *.cue):"));
    top_layout->addWidget(files_heading, 0, Qt::AlignLeft);
    widgets.file_tree = new FileList;
    top_layout->addWidget(widgets.file_tree, 1);
    regions->add_region(spaced(top_frame, {8, 8, 8, 4}), RegionStack::Growth::Grows);

    // Region 2: the selected file.
    widgets.file_label = new QLabel;
    widgets.file_label->setFont(file_label_font());
    widgets.file_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    regions->add_region(spaced(widgets.file_label, {12, 4, 12, 0}), RegionStack::Growth::Fixed);

    // Region 3: format and engine.
    QGroupBox* mid_frame = labelled_frame(QStringLiteral("Compression Options"), 8);
    auto* mid_layout = static_cast<QVBoxLayout*>(mid_frame->layout());
    mid_layout->addWidget(
        radio_row(root, QStringLiteral("Output Format"), format_rows(), widgets.fmt_buttons));
    mid_layout->addWidget(radio_row(root, QStringLiteral("Compression Engine"), engine_rows(),
                                    widgets.engine_buttons));
    widgets.use_source_name_check =
        new QCheckBox(QStringLiteral("Output as Filename.* (keep source name)"));
    mid_layout->addWidget(widgets.use_source_name_check, 0, Qt::AlignLeft);
    regions->add_region(spaced(mid_frame, {8, 4, 8, 4}), RegionStack::Growth::Fixed);

    // Region 4: the actions.
    auto* btn_row = new QHBoxLayout;
    btn_row->setSpacing(0);
    widgets.compress_btn = new QPushButton(QStringLiteral("Compress"));
    widgets.bin2iso_btn = new QPushButton(QStringLiteral("BIN2ISO"));
    widgets.quit_btn = new QPushButton(QStringLiteral("Quit"));
    btn_row->addWidget(widgets.compress_btn);
    btn_row->addSpacing(8);
    btn_row->addWidget(widgets.bin2iso_btn);
    btn_row->addSpacing(8);
    btn_row->addStretch(1);
    btn_row->addWidget(widgets.quit_btn);
    regions->add_region(spaced(btn_row, {8, 4, 8, 4}), RegionStack::Growth::Fixed);

    // Region 5: the log.
    QGroupBox* log_frame = labelled_frame(QStringLiteral("Log"), 4);
    widgets.log_text = new LogView;
    widgets.log_text->setFont(log_font());
    log_frame->layout()->addWidget(widgets.log_text);
    regions->add_region(spaced(log_frame, {8, 4, 8, 8}), RegionStack::Growth::Grows);

    // Region 6: the status line, at the bottom edge.
    widgets.status_bar = new StatusLine;
    widgets.status_bar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    widgets.status_bar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    widgets.status_bar->setFont(status_font());
    regions->add_region(widgets.status_bar, RegionStack::Growth::Fixed);

    // Screen readers find no label of their own for the entry, the list and the log; the
    // labels are read as the text they show.
    widgets.dir_entry->setAccessibleName(QStringLiteral("Directory"));
    widgets.file_tree->setAccessibleName(QStringLiteral("Files"));
    widgets.log_text->setAccessibleName(QStringLiteral("Log"));
    // A caret lets a keyboard user read the log line by line and copy from it.
    widgets.log_text->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                              Qt::TextSelectableByKeyboard);

    tab_to_checked_button(root, widgets.fmt_buttons);
    tab_to_checked_button(root, widgets.engine_buttons);

    // Tab walks the regions from top to bottom; inside a group of radio buttons the arrow
    // keys move, as everywhere in Qt.
    // The buttons of a group go in the order of its rows, which the maps by key do not keep.
    std::vector<QWidget*> tab_order = {widgets.dir_entry, widgets.browse_btn, widgets.refresh_btn,
                                       widgets.file_tree};
    for (const FormatRow& format : format_rows()) {
        tab_order.push_back(widgets.fmt_buttons.at(text_from_utf8(format.key)));
    }
    for (const EngineRow& engine : engine_rows()) {
        tab_order.push_back(widgets.engine_buttons.at(text_from_utf8(engine.key)));
    }
    tab_order.insert(tab_order.end(), {widgets.use_source_name_check, widgets.compress_btn,
                                       widgets.bin2iso_btn, widgets.quit_btn, widgets.log_text});
    for (std::size_t i = 1; i < tab_order.size(); ++i) {
        QWidget::setTabOrder(tab_order[i - 1], tab_order[i]);
    }
    return widgets;
}

} // namespace brenvik
