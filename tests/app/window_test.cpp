// The window: its title, regions, menus, ways to quit, help boxes, log and placement.

#include "app/app_info.h"
#include "app/centring.h"
#include "app/dialogs.h"
#include "app/file_list.h"
#include "app/log_view.h"
#include "app/widget_style.h"
#include "support/app_harness.h"
#include "support/test_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionMenuItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

using namespace brenvik;

namespace {

// Turns a menu into a list of strings with "---" for a separator, so that one comparison checks
// the entries, their order and where the separator sits.
QStringList menu_entries(QMenu* menu) {
    QStringList entries;
    for (QAction* action : menu->actions()) {
        entries << (action->isSeparator() ? QStringLiteral("---") : action->text());
    }
    return entries;
}

// Finds a menu of the menu bar by its title without the mnemonic mark, so "File" matches an action
// named "&File". Gives nullptr when no title matches; the callers use the result at once, so they
// must ask for a title that exists.
QMenu* top_menu(BrenvikApp& app, const QString& title) {
    for (QAction* action : app.menu_bar->actions()) {
        // text() returns a copy, so removing the '&' here leaves the action itself unchanged.
        if (action->text().remove(QLatin1Char('&')) == title) {
            return action->menu();
        }
    }
    return nullptr;
}

// Measures from the top of `root`, so widgets nested in different frames can be compared. `root`
// must be an ancestor of `widget`, as mapTo() requires.
int top_of(QWidget* widget, QWidget* root) {
    return widget->mapTo(root, QPoint(0, 0)).y();
}

// Every control the focus can rest on, in tab order.
const std::vector<std::pair<const char*, QWidget* (*)(BrenvikApp&)>> FOCUS_POSITIONS = {
    {"the directory entry", [](BrenvikApp& app) -> QWidget* { return app.dir_entry; }},
    {"Browse...", [](BrenvikApp& app) -> QWidget* { return app.browse_btn; }},
    {"Refresh", [](BrenvikApp& app) -> QWidget* { return app.refresh_btn; }},
    {"the file list", [](BrenvikApp& app) -> QWidget* { return app.file_tree; }},
    {"CHD", [](BrenvikApp& app) -> QWidget* { return app.fmt_buttons.at("chd"); }},
    {"ZSO", [](BrenvikApp& app) -> QWidget* { return app.fmt_buttons.at("zso"); }},
    {"CSO", [](BrenvikApp& app) -> QWidget* { return app.fmt_buttons.at("cso"); }},
    {"ziso", [](BrenvikApp& app) -> QWidget* { return app.engine_buttons.at("ziso"); }},
    {"maxcso", [](BrenvikApp& app) -> QWidget* { return app.engine_buttons.at("maxcso"); }},
    {"the check box", [](BrenvikApp& app) -> QWidget* { return app.use_source_name_check; }},
    {"Compress", [](BrenvikApp& app) -> QWidget* { return app.compress_btn; }},
    {"BIN2ISO", [](BrenvikApp& app) -> QWidget* { return app.bin2iso_btn; }},
    {"the Quit button", [](BrenvikApp& app) -> QWidget* { return app.quit_btn; }},
    {"the log", [](BrenvikApp& app) -> QWidget* { return app.log_text; }},
};

// Stand-in tools for every option, so that every control is enabled.
void add_every_tool(StandInTools& tools) {
    for (const char* name : {"chdman", "ziso", "maxcso", "bin2iso"}) {
        tools.add(QString::fromUtf8(name));
    }
}

// The application font at `pixels` for the lifetime of this object; 0 keeps the default.
class FontScope {
public:
    // Must be constructed before the window whose font it is to set, since the widgets are
    // measured while they are built and shown. saved_ is filled before the body runs, so it holds
    // the font as it was.
    explicit FontScope(int pixels) : saved_(QApplication::font()) {
        if (pixels > 0) {
            QFont font = saved_;
            font.setPixelSize(pixels);
            QApplication::setFont(font);
        }
    }
    // Runs also when a failed QCOMPARE returns early from the test, so a changed font does not
    // leak into the tests that follow.
    ~FontScope() { QApplication::setFont(saved_); }
    // A copy would put the saved font back when it died, while the first object still counted on
    // its own.
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    QFont saved_;
};

// The regions that keep their natural height whatever the window's minimum size.
QList<QWidget*> fixed_height_widgets(BrenvikApp& app) {
    // The size test pairs the lists of two windows by index, so the order here must not depend on
    // the window. The format buttons are represented by the widget that holds them.
    return {app.menu_bar,     app.dir_entry,
            app.file_label,   app.fmt_buttons.at("chd")->parentWidget(),
            app.compress_btn, app.status_bar};
}

// Records the text of every menu entry a menu draws, accelerator included.
class MenuTextRecorder final : public QProxyStyle {
public:
    // Notes the text, then lets the base style draw as usual, so the menu looks and measures the
    // same as without the recorder.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        // The cast gives nullptr when the option is of another type, hence the check before the
        // text is read.
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element == CE_MenuItem && item != nullptr) {
            drawn << item->text;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    // Mutable because drawControl() is const in QStyle and still has to add to the list.
    mutable QStringList drawn;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Slots that need the window build their own, with the StandInTools
// declared first so that they outlive the harness. A failed QVERIFY or QCOMPARE returns from the
// slot, so cleanup is left to destructors.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void title_size_and_regions() {
        StandInTools tools;
        AppHarness harness(tools);
        BrenvikApp& app = *harness.app;
        harness.root.show();
        // Waits until the window is on screen, so that the positions compared below come from a
        // finished layout.
        QVERIFY(QTest::qWaitForWindowExposed(&harness.root));

        QCOMPARE(harness.root.windowTitle(), QStringLiteral("Brenvik Compression Tool v0.2.0"));
        QVERIFY(harness.root.width() >= 650);
        QVERIFY(harness.root.height() >= 420);
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(harness.root.minimumSize(), harness.root.maximumSize());

        // The six regions stack in this order.
        const QList<QWidget*> regions = {
            app.dir_entry,    app.file_tree, app.file_label, app.fmt_buttons.at("chd"),
            app.compress_btn, app.log_text,  app.status_bar};
        // Starts at 1 because each region is compared with the one before it. Only the top edges
        // are compared, and they must strictly increase.
        for (qsizetype i = 1; i < regions.size(); ++i) {
            QVERIFY2(top_of(regions[i - 1], &harness.root) < top_of(regions[i], &harness.root),
                     qPrintable(QStringLiteral("region %1 out of order").arg(i)));
        }
        QStringList frames;
        for (auto* frame : harness.root.findChildren<QGroupBox*>()) {
            frames << frame->title();
        }
        // The whole list is compared, so an extra frame or another creation order fails as well as
        // a missing one.
        QCOMPARE(frames, (QStringList{"File Browser", "Compression Options", "Log"}));

        QStringList labels;
        for (auto* label : harness.root.findChildren<QLabel*>()) {
            labels << label->text();
        }
        // Only presence is checked here, so labels beyond these do not fail the test.
        for (const char* text : {"Directory:", "Files (*.iso, *.cue):", "File: Not Set",
                                 "Output Format:", "Compression Engine:", "Ready"}) {
            QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
        }
        QStringList buttons;
        for (auto* button : harness.root.findChildren<QAbstractButton*>()) {
            if (button->parent() == app.menu_bar) {
                continue; // the menu bar's own overflow button
            }
            buttons << button->text();
        }
        // An exact list in the order findChildren() meets the buttons; a new button or check box
        // in the window has to be added here.
        QCOMPARE(buttons, (QStringList{"Browse...", "Refresh", "CHD", "ZSO", "CSO", "ziso",
                                       "maxcso", "Output as Filename.* (keep source name)",
                                       "Compress", "BIN2ISO", "Quit"}));
        // The state at startup: the source name is kept, and the directory is the one the process
        // runs in.
        QVERIFY(app.use_source_name_check->isChecked());
        QCOMPARE(app.dir_entry->text(), QDir::currentPath());
        QVERIFY(app.log_text->isReadOnly());

        // The "Quit" button keeps to the right edge; "Compress" and "BIN2ISO" to the left.
        QVERIFY(app.quit_btn->mapTo(&harness.root, QPoint(app.quit_btn->width(), 0)).x() >
                harness.root.width() - 20);
        QVERIFY(app.compress_btn->mapTo(&harness.root, QPoint(0, 0)).x() <
                app.bin2iso_btn->mapTo(&harness.root, QPoint(0, 0)).x());
    }

    // The file label and the status line ask for Segoe UI where the machine has it, and
    // elsewhere for the window's own face, never for a face the machine lacks.
    void file_label_and_status_fonts() {
        StandInTools tools;
        AppHarness harness(tools);
        BrenvikApp& app = *harness.app;
        // styles() is empty for a family the machine does not have, which decides the family to
        // expect.
        const QString family = QFontDatabase::styles(QStringLiteral("Segoe UI")).isEmpty()
                                   ? QApplication::font().family()
                                   : QStringLiteral("Segoe UI");
        const QFont label = app.file_label->font();
        QCOMPARE(label.family(), family);
        QCOMPARE(label.pointSize(), 9);
        QVERIFY(label.bold());
        const QFont status = app.status_bar->font();
        QCOMPARE(status.family(), family);
        QCOMPARE(status.pointSize(), 8);
        QVERIFY(!status.bold());
    }

    // Picks a file with a very long name and then clears the choice, to see the window grow with
    // the file label and return to exactly its first size.
    void window_follows_its_contents_but_not_below_the_minimum() {
        QTemporaryDir dir;
        // 120 wide letters make a label that needs more room than the window has at the start.
        const QString long_name = QString(120, QLatin1Char('W')) + QStringLiteral(".iso");
        QFile image(dir.filePath(long_name));
        QVERIFY(image.open(QIODevice::WriteOnly));
        // Opening for writing has created the file; it can stay empty, since the list only needs
        // its name.
        image.close();
        StandInTools tools;
        AppHarness harness(tools);
        BrenvikApp& app = *harness.app;
        app.dir_var.set(dir.path());
        // The list is filled before the first size is taken, so that the label is the one thing
        // that changes between the measurements.
        app._populate_file_list();
        harness.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&harness.root));
        const QSize start = harness.root.size();
        QVERIFY(start.width() >= 650 && start.height() >= 420);

        // The label changes during this call, as the plain comparison after it demands. The
        // window's new size may come later from the event loop, hence QTRY_VERIFY.
        app.file_tree->setCurrentItem(app.file_tree->topLevelItem(0));
        QCOMPARE(app.file_label->text(), QStringLiteral("File: ") + long_name);
        QTRY_VERIFY(harness.root.width() > start.width());
        // At or above its size hint the label shows the long name without cutting it.
        QVERIFY(app.file_label->width() >= app.file_label->sizeHint().width());
        QCOMPARE(harness.root.minimumSize(), harness.root.maximumSize());

        // Refreshing drops the chosen file, so the label's text is short again and the window has
        // to shrink, not just stop growing.
        app._on_refresh();
        QCOMPARE(app.file_label->text(), QStringLiteral("File: Not Set"));
        QTRY_COMPARE(harness.root.size(), start);
        QCOMPARE(harness.root.minimumSize(), harness.root.maximumSize());
    }

    // The sizes are expected to be counted in rows and lines, so they must hold for a small and a
    // large font as well as the default one.
    void list_and_log_at_the_natural_size_data() {
        QTest::addColumn<int>("font_pixels");
        QTest::newRow("default font") << 0;
        QTest::newRow("10 px font") << 10;
        QTest::newRow("24 px font") << 24;
    }
    void list_and_log_at_the_natural_size() {
        QFETCH(int, font_pixels);
        // Stands before the harness so that the window is built with this font, and is destroyed
        // after it.
        FontScope font(font_pixels);
        StandInTools tools;
        // A minimum of 0x0 leaves the window at its natural size; with the usual minimum the list
        // and log could be taller than what is measured here.
        AppHarness harness(tools, QSize(0, 0));
        BrenvikApp& app = *harness.app;
        // One row is enough to measure from. It is put in directly, so no such file has to exist,
        // and the tree owns it.
        app.file_tree->addTopLevelItem(new QTreeWidgetItem(QStringList{"a.iso", "1.0 KB", "ISO"}));
        harness.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&harness.root));

        // Six whole rows below the headings, and no part of a seventh.
        const int row = app.file_tree->visualItemRect(app.file_tree->topLevelItem(0)).height();
        QCOMPARE(app.file_tree->sizeHintForRow(0), row);
        // The viewport leaves out the headings and the frame. With rows of 20 pixels it must be
        // exactly 120 high.
        QCOMPARE(app.file_tree->viewport()->height(), 6 * row);
        // Four lines between the document's margins (and the one pixel row below them that
        // QPlainTextEdit wants before it counts the fourth line as shown).
        const int line = QFontMetrics(app.log_text->font()).lineSpacing();
        const int margin = static_cast<int>(app.log_text->document()->documentMargin());
        // For example, a line spacing of 15 and a margin of 4 give 4 * 15 + 2 * 4 + 1 = 69 pixels.
        QCOMPARE(app.log_text->viewport()->height(), 4 * line + 2 * margin + 1);
        // Scrolled to the end, the last four lines show.
        QStringList lines;
        for (int k = 0; k < 10; ++k) {
            lines << QStringLiteral("line %1").arg(k);
        }
        app.log_text->append_lines(lines);
        // Asks which line lies just below the top margin of the view, that is, the first one shown
        // after the log has scrolled to its end.
        const int shown_first = app.log_text->cursorForPosition(QPoint(0, margin)).blockNumber();
        // Block numbers start at 0, so with 13 lines in the log the first one shown must be number
        // 9, as 13 - 9 = 4.
        QCOMPARE(app.log_text->document()->blockCount() - shown_first, 4);
    }

    // 650x420 may be above or below the natural size, depending on the machine's fonts.
    void the_minimum_size_holds_over_the_natural_size() {
        StandInTools tools;
        AppHarness natural(tools, QSize(0, 0));
        AppHarness program(tools);
        for (AppHarness* harness : {&natural, &program}) {
            harness->root.show();
            QVERIFY(QTest::qWaitForWindowExposed(&harness->root));
        }
        // expandedTo() takes the larger value for width and height separately: a natural size of
        // 600x500 gives 650x500, and one of 700x400 gives 700x420.
        QCOMPARE(program.root.size(), natural.root.size().expandedTo(MAIN_WINDOW_MINIMUM));
    }

    // The natural size follows the machine's fonts, so each row asks for more than it.
    void size_beyond_the_natural_size_goes_to_the_list_and_the_log_data() {
        // A row that adds to one direction only also checks the other, where the growth expected
        // is 0.
        QTest::addColumn<QSize>("beyond");
        QTest::newRow("wider than the natural width") << QSize(120, 0);
        QTest::newRow("taller than the natural height") << QSize(0, 250);
        QTest::newRow("wider and taller") << QSize(250, 280);
    }
    // Builds one window at its natural size and a second whose minimum is that size plus `beyond`,
    // then compares them widget by widget.
    void size_beyond_the_natural_size_goes_to_the_list_and_the_log() {
        QFETCH(QSize, beyond);
        StandInTools tools;
        AppHarness natural(tools, QSize(0, 0));
        natural.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&natural.root));
        // The first window must be on screen by now, since its final size is what this minimum is
        // computed from.
        AppHarness sized(tools, natural.root.size() + beyond);
        sized.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sized.root));
        QCOMPARE(sized.root.size() - natural.root.size(), beyond);
        BrenvikApp& before = *natural.app;
        BrenvikApp& after = *sized.app;

        // The extra height is shared equally by the list and the log; nothing else grows.
        const int list_growth = after.file_tree->height() - before.file_tree->height();
        const int log_growth = after.log_text->height() - before.log_text->height();
        QCOMPARE(list_growth + log_growth, beyond.height());
        // One pixel of difference is allowed because an odd height cannot be halved; 250 should
        // give 125 to each.
        QVERIFY2(std::abs(list_growth - log_growth) <= 1,
                 qPrintable(QStringLiteral("list %1, log %2").arg(list_growth).arg(log_growth)));
        const QList<QWidget*> fixed_before = fixed_height_widgets(before);
        const QList<QWidget*> fixed_after = fixed_height_widgets(after);
        for (qsizetype i = 0; i < fixed_before.size(); ++i) {
            QCOMPARE(fixed_after[i]->height(), fixed_before[i]->height());
        }

        // The extra width goes to everything that fills the width; the status line spans it
        // and the buttons keep to their edges.
        auto filling = [](BrenvikApp& app) {
            return QList<QWidget*>{app.dir_entry, app.file_tree, app.file_label, app.log_text};
        };
        const QList<QWidget*> filling_before = filling(before);
        const QList<QWidget*> filling_after = filling(after);
        for (qsizetype i = 0; i < filling_before.size(); ++i) {
            QCOMPARE(filling_after[i]->width() - filling_before[i]->width(), beyond.width());
        }
        QCOMPARE(after.status_bar->width(), sized.root.width());
        // The distance from the widget's right edge to that of the window. For a button at the
        // right it stays the same while its x position grows with the window.
        auto gap_to_the_right = [](QWidget* widget, QWidget* root) {
            return root->width() - widget->mapTo(root, QPoint(widget->width(), 0)).x();
        };
        QCOMPARE(gap_to_the_right(after.quit_btn, &sized.root),
                 gap_to_the_right(before.quit_btn, &natural.root));
        // A button at the left keeps its x position instead, so it is compared directly and not by
        // its gap.
        QCOMPARE(after.bin2iso_btn->mapTo(&sized.root, QPoint(0, 0)).x(),
                 before.bin2iso_btn->mapTo(&natural.root, QPoint(0, 0)).x());
    }

    void menus() {
        StandInTools tools;
        AppHarness harness(tools);
        QStringList titles;
        for (QAction* action : harness.app->menu_bar->actions()) {
            // The text is kept with its '&', so the mnemonics Alt+F and Alt+H are checked along
            // with the titles.
            titles << action->text();
        }
        QCOMPARE(titles, (QStringList{"&File", "&Help"}));
        QCOMPARE(menu_entries(top_menu(*harness.app, "File")), QStringList{"Quit"});
        QAction* quit = top_menu(*harness.app, "File")->actions().front();
        // Compares the full list of shortcuts, so a second key bound to Quit would fail here.
        QCOMPARE(quit->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Q)});
        // The application context lets the key work whichever of the program's windows is active,
        // not just the one that owns the action.
        QCOMPARE(quit->shortcutContext(), Qt::ApplicationShortcut);
        QCOMPARE(menu_entries(top_menu(*harness.app, "Help")),
                 (QStringList{"Credits", "Changelog", "---", "About"}));
        QVERIFY(!top_menu(*harness.app, "File")->isTearOffEnabled());
        QVERIFY(!top_menu(*harness.app, "Help")->isTearOffEnabled());
    }

    void the_menu_shows_the_key_beside_quit() {
        // Declared before the harness because setStyle() does not take ownership: the style has to
        // outlive the menu that uses it.
        MenuTextRecorder recorder;
        StandInTools tools;
        AppHarness harness(tools);
        harness.root.show();
        QVERIFY(QTest::qWaitForWindowActive(&harness.root));
        QMenu* file_menu = top_menu(*harness.app, "File");
        file_menu->setStyle(&recorder);
        // Opens the menu as a user would, through the menu bar, so that it is laid out as a real
        // popup.
        harness.app->menu_bar->setActiveAction(file_menu->menuAction());
        QTRY_VERIFY(file_menu->isVisible());
        // Forces the menu to paint at once, so the recorder has its text without waiting for a
        // paint event.
        file_menu->grab();
        // Qt puts the shortcut after a tab in the text of a menu item. value(0) gives an empty
        // string if nothing was drawn, so the comparison fails without reading past the end.
        QCOMPARE(recorder.drawn.value(0), QStringLiteral("Quit\tCtrl+Q"));
        file_menu->hide();
    }

    // `focus` is an index into FOCUS_POSITIONS, or -1 for a row that moves no focus. With the path
    // "key", -1 stands for the row that opens the Help menu first.
    void every_quit_path_closes_the_window_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("focus");
        QTest::newRow("Quit button") << "button" << -1;
        QTest::newRow("File, Quit") << "menu" << -1;
        QTest::newRow("window manager close") << "close" << -1;
        for (std::size_t i = 0; i < FOCUS_POSITIONS.size(); ++i) {
            QTest::addRow("Ctrl+Q on %s", FOCUS_POSITIONS[i].first) << "key" << static_cast<int>(i);
        }
        QTest::newRow("Ctrl+Q with the Help menu open") << "key" << -1;
    }
    // Brings the window into the row's state, queues the quit action and runs the event loop,
    // which has to end with code 0 and leave the window closed.
    void every_quit_path_closes_the_window() {
        QFETCH(QString, path);
        QFETCH(int, focus);
        StandInTools tools;
        // A disabled control cannot take the focus, so without the tools some rows would stop at
        // the focus check below.
        add_every_tool(tools);
        AppHarness harness(tools);
        harness.root.show();
        QVERIFY(QTest::qWaitForWindowActive(&harness.root));
        BrenvikApp& app = *harness.app;
        if (focus >= 0) {
            QWidget* target = FOCUS_POSITIONS[static_cast<std::size_t>(focus)].second(app);
            target->setFocus();
            // Confirms that the focus really arrived; otherwise the key would be tried on another
            // control than the row names.
            QCOMPARE(QApplication::focusWidget(), target);
        } else if (path == "key") {
            QMenu* help_menu = top_menu(app, "Help");
            app.menu_bar->setActiveAction(help_menu->menuAction());
            // The menu must be the active popup before the key is sent, because the key goes to
            // whichever popup is found then.
            QTRY_COMPARE(QApplication::activePopupWidget(), help_menu);
        }
        // Queued so that it runs once exec() is under way: a request to quit has no effect on a
        // loop that has not started. The captured references stay valid, as this function waits in
        // exec() meanwhile.
        QTimer::singleShot(0, &harness.root, [&] {
            if (path == "button") {
                QTest::mouseClick(app.quit_btn, Qt::LeftButton);
            } else if (path == "menu") {
                top_menu(app, "File")->actions().front()->trigger();
            } else if (path == "key") {
                // keyClick() delivers to the widget it is given, so the test itself picks the
                // receiver: an open popup takes the keyboard ahead of the focus widget.
                QWidget* popup = QApplication::activePopupWidget();
                QTest::keyClick(popup != nullptr ? popup : QApplication::focusWidget(), Qt::Key_Q,
                                Qt::ControlModifier);
            } else {
                harness.root.close();
            }
        });
        // The event loop must end by itself; the watchdog only keeps a failure from hanging.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // The code 99 differs from the 0 of a normal quit, so a window that fails to end the loop
        // shows up as 99 against 0 after five seconds.
        QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        watchdog.start(5000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!harness.root.isVisible());
    }

    // Tries the key on every focus position in a single window, which works because the window is
    // expected to stay open throughout.
    void ctrl_shift_q_is_not_bound() {
        StandInTools tools;
        add_every_tool(tools);
        AppHarness harness(tools);
        harness.root.show();
        QVERIFY(QTest::qWaitForWindowActive(&harness.root));
        for (const auto& [name, position] : FOCUS_POSITIONS) {
            QWidget* target = position(*harness.app);
            target->setFocus();
            QCOMPARE(QApplication::focusWidget(), target);
            // Sent to the focused control itself, so a control that handled the key in its own way
            // would be noticed too.
            QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
            // The name of the position is the failure message, as the loop gives no data row to
            // tell which control it was.
            QVERIFY2(harness.root.isVisible(), name);
        }
    }

    // The texts are compared character by character, including line breaks and the two spaces of
    // indentation, so a change to a box's wording has to be made here too.
    void help_boxes_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");
        QTest::newRow("Credits") << "Credits"
                                 << "Brenvik Compression Tool - a modern rewrite\n"
                                    "\n"
                                    "Original version by the Brenvik project\n"
                                    "  https://brenvik.example\n"
                                    "\n"
                                    "ziso - written by Virtuous Flame, compiled by the Brenvik "
                                    "project\n"
                                    "chdman - by the MAME Project\n"
                                    "bin2iso - written by Bob Doiron\n"
                                    "maxcso - written by Unknown W. Brackets";
        QTest::newRow("Changelog")
            << "Changelog"
            << "v0.2.0  - Modern rewrite\n"
               "  - Cross-platform (Windows / macOS / Linux)\n"
               "  - Threaded command execution (non-blocking UI)\n"
               "  - Auto-detection of external tools\n"
               "  - Better file browser with size display\n"
               "  - Real-time command output logging\n"
               "\n"
               "--- Original version ---\n"
               "\n"
               "v0.1-R6 - Current release of the original version\n"
               "\n"
               "v0.1-R5 - Feature: ISO to CHD directly\n"
               "\n"
               "v0.1-R4 - CSO support; added maxcso\n"
               "\n"
               "v0.1-R3 - No separately installed runtime needed any more; added ziso exe\n"
               "\n"
               "v0.1-R2 - Output from Filename for ZSO; functional drive selection\n"
               "\n"
               "v0.1-R1 - Added Credits, Changelog, Help; Output from Filename\n"
               "\n"
               "v0.1 - First/Alpha Release";
        QTest::newRow("About") << "About"
                               << "Brenvik Compression Tool v0.2.0\n"
                                  "\n"
                                  "A tool for compressing PlayStation ISO images\n"
                                  "into CHD, ZSO, and CSO formats.\n"
                                  "\n"
                                  "Converted from the original version of the tool.";
    }
    // Triggers one Help entry and checks the box it asks for, through the harness's record of
    // dialogs.
    void help_boxes() {
        QFETCH(QString, entry);
        QFETCH(QString, text);
        StandInTools tools;
        AppHarness harness(tools);
        const QStringList log_before = harness.log();
        // The loop does not stop at a match. The count below must be 1, which catches a missing
        // entry as 0 and a doubled one as 2.
        for (QAction* action : top_menu(*harness.app, "Help")->actions()) {
            if (action->text() == entry) {
                action->trigger();
            }
        }
        QCOMPARE(harness.dialogs.shown.size(), std::size_t{1});
        const auto& box = harness.dialogs.shown.front();
        QCOMPARE(box.kind, ScriptedDialogs::Kind::Information);
        QCOMPARE(box.title, entry);
        QCOMPARE(box.text, text);
        // Opening a help box must not write to the log.
        QCOMPARE(harness.log(), log_before);
    }

    // A box is at least as wide as its title needs where a window manager draws it in a bold
    // font beside the window's icon and three buttons, each about as wide as the title bar is
    // high, also where the box's text is shorter than its title.
    void boxes_are_wide_enough_for_their_titles_data() {
        // The icon travels as an int and is cast back when the box is built.
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("question") << int(QMessageBox::Question) << "Confirm Compression"
                                  << "Compress a.iso to CSO?";
        QTest::newRow("warning") << int(QMessageBox::Warning) << "No File Selected"
                                 << "Pick a file.";
        QTest::newRow("error") << int(QMessageBox::Critical) << "Error"
                               << "x";
        QTest::newRow("help") << int(QMessageBox::Information) << "Changelog"
                              << "v0.2.0";
    }
    void boxes_are_wide_enough_for_their_titles() {
        QFETCH(int, icon);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QWidget parent;
        // The box is declared after its parent and so is destroyed first; it then leaves the
        // parent's list of children and is not deleted twice.
        const std::unique_ptr<QMessageBox> box =
            message_box(&parent, static_cast<QMessageBox::Icon>(icon), title, text,
                        QMessageBox::Yes | QMessageBox::No);
        // show() returns at once, where exec() would wait for an answer that nobody gives.
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QFont bold = box->font();
        bold.setBold(true);
        // Four squares as high as the title bar: one for the icon and three for the buttons. A bar
        // of 24 pixels reserves 96, so a bold title 130 wide needs a box of at least 226.
        const int buttons =
            4 * box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box.get());
        QVERIFY2(box->width() >= QFontMetrics(bold).horizontalAdvance(title) + buttons,
                 qPrintable(QStringLiteral("%1 wide").arg(box->width())));
        // Title and text must come through unchanged, so the width may not be gained by padding
        // either of them.
        QCOMPARE(box->windowTitle(), title);
        QCOMPARE(box->text(), text);
    }

    void log_appends_lines_and_follows_the_end() {
        StandInTools tools;
        AppHarness harness(tools);
        harness.root.show();
        BrenvikApp& app = *harness.app;
        // The log may hold lines from startup, so the lines of this test are counted from here.
        const qsizetype before = harness.log().size();
        // Fifty lines are more than the log can show, which gives its scroll bar a range to move
        // in.
        for (int i = 0; i < 50; ++i) {
            app._log(QStringLiteral("line %1").arg(i));
        }
        // Scrolls to the top first, so that the position checked below can only come from the
        // lines added next.
        app.log_text->verticalScrollBar()->setValue(0);
        app._log(QString());
        app._log(QStringLiteral("two\nlines"));
        const QStringList lines = harness.log().mid(before);
        // 50 numbered lines, one empty line and two from the text split at its newline make 53.
        // The empty string must count as a line of its own.
        QCOMPARE(lines.size(), 53);
        QCOMPARE(lines[50], QString());
        QCOMPARE(lines[51], QStringLiteral("two"));
        QCOMPARE(lines[52], QStringLiteral("lines"));
        QScrollBar* scroll = app.log_text->verticalScrollBar();
        QCOMPARE(scroll->value(), scroll->maximum());
        // Without a range, value and maximum would both be 0 and the check above would prove
        // nothing.
        QVERIFY(scroll->maximum() > 0);

        // The user cannot type into the log.
        app.log_text->setFocus();
        // The log can take the focus, so typing and Backspace are tried on it directly; neither
        // may change its lines.
        QTest::keyClicks(app.log_text, QStringLiteral("typed"));
        QTest::keyClick(app.log_text, Qt::Key_Backspace);
        QCOMPARE(harness.log().mid(before), lines);
    }

    // Lines of different threads may mix in any way, but those of one thread must appear in the
    // order it logged them, with none lost or doubled.
    void log_from_many_threads_keeps_each_threads_order() {
        StandInTools tools;
        AppHarness harness(tools);
        BrenvikApp& app = *harness.app;
        const qsizetype before = harness.log().size();
        constexpr int threads = 8;
        constexpr int per_thread = 400;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            // `t` is captured by value because the loop changes it while the threads run; `app`
            // outlives them, since they are joined below.
            workers.emplace_back([&app, t] {
                for (int n = 0; n < per_thread; ++n) {
                    app._log(QStringLiteral("%1 %2").arg(t).arg(n));
                }
            });
        }
        // Joined before any check, because a failed check returns from the test and destroying a
        // thread that is still joinable ends the program.
        for (auto& worker : workers) {
            worker.join();
        }
        // Keeps the event loop turning while it waits, so lines that reach the log only after the
        // join still count. 8 * 400 makes 3200.
        QTRY_COMPARE(harness.log().size() - before, qsizetype{threads * per_thread});
        // next[t] is the number expected next from thread t. The lines "3 0", "5 0", "3 1" pass;
        // "3 1" ahead of "3 0" fails.
        std::vector<int> next(threads, 0);
        for (const QString& line : harness.log().mid(before)) {
            const QStringList parts = line.split(' ');
            const int t = parts[0].toInt();
            QCOMPARE(parts[1].toInt(), next[static_cast<std::size_t>(t)]);
            ++next[static_cast<std::size_t>(t)];
        }
    }

    void centring() {
        // Half pixels go up: (1366 - 651) / 2 = 357.5 becomes 358, while (768 - 500) / 2 is
        // exactly 134.
        QCOMPARE(centred_position(QRect(0, 0, 1366, 768), QSize(651, 500)), QPoint(358, 134));
        // A window larger than the screen is not held at the corner but hangs over on all sides:
        // -100.5 becomes -100 and -50.5 becomes -50.
        QCOMPARE(centred_position(QRect(0, 0, 800, 600), QSize(1001, 701)), QPoint(-100, -50));
        // The screen's own origin is added, so a second screen starting at x = 1920 gives 2278.
        QCOMPARE(centred_position(QRect(1920, 0, 1366, 768), QSize(651, 500)),
                 QPoint(1920 + 358, 134));

        StandInTools tools;
        AppHarness harness(tools);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The window has its place without being shown, measured against the full screen and not
        // the area left beside panels.
        QCOMPARE(harness.root.pos(), centred_position(screen, harness.root.size()));
    }

    void theme_preference() {
        // Fusion wins over Windows although it comes later in the list, so the order of the
        // available styles does not decide.
        QCOMPARE(preferred_style({"Windows", "Fusion"}), std::optional<QString>("Fusion"));
        // Names match whatever their case, and the result has the preferred spelling instead of
        // the one passed in. With no match the result is empty, as the next line checks.
        QCOMPARE(preferred_style({"windows"}), std::optional<QString>("Windows"));
        QCOMPARE(preferred_style({"Breeze"}), std::optional<QString>());
    }
};

// The .moc file included after this holds the meta-object code of WindowTest, which a class with
// Q_OBJECT needs when it is defined in a .cpp file.
BRENVIK_TEST_MAIN(WindowTest)
#include "window_test.moc"
