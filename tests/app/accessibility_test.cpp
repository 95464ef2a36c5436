// The window as a screen reader and a keyboard user meet it: the names in its accessibility
// tree, the tab order of its regions, every action reached by keys alone, and its icon.

#include "app/file_list.h"
#include "app/log_view.h"
#include "support/app_harness.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <map>
#include <vector>

using namespace brenvik;

namespace {

// Every node of the accessibility tree under `node`, widgets and the items inside them.
void walk(QAccessibleInterface* node, std::vector<QAccessibleInterface*>& found) {
    // A child slot can come back null; dropping it here lets the callers dereference every pointer
    // they are given.
    if (node == nullptr) {
        return;
    }
    // A parent comes before its children, and hidden nodes are kept, so a caller that cares about
    // visibility filters for itself. The pointers belong to Qt's accessibility cache and must not
    // be deleted.
    found.push_back(node);
    for (int i = 0; i < node->childCount(); ++i) {
        walk(node->child(i), found);
    }
}

// The roles of the controls a user acts on or reads from.
bool is_control(QAccessible::Role role) {
    // A role that falls to the default, such as Grouping or Window, is exempt from the name check
    // in every_control_has_a_name.
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::RadioButton:
    case QAccessible::CheckBox:
    case QAccessible::EditableText:
    case QAccessible::Tree:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::StaticText:
    case QAccessible::StatusBar:
    case QAccessible::MenuItem:
        return true;
    default:
        return false;
    }
}

// The shown window over a directory of two images, with the given stand-in tools.
struct Fixture {
    QTemporaryDir dir;
    StandInTools tools;
    std::unique_ptr<AppHarness> harness;

    // Each stand-in ends at once with status 0, unless `actions` gives it what to do.
    explicit Fixture(const QStringList& tool_names,
                     const std::map<QString, QStringList>& actions = {}) {
        // The tests count on these as rows 0 and 1 of the list: a.iso can be compressed, while
        // b.cue makes Compress report an error.
        write_file(dir.filePath("a.iso"));
        write_file(dir.filePath("b.cue"));
        for (const QString& name : tool_names) {
            // Only names in `tool_names` are installed; an action given for another name has no
            // effect.
            const auto given = actions.find(name);
            tools.add_program(name, given == actions.end() ? QStringList{} : given->second);
        }
        harness = std::make_unique<AppHarness>(tools);
        // The directory is set before the list is filled, so the rows come from the two images
        // written above.
        harness->app->dir_var.set(dir.path());
        harness->app->_populate_file_list();
        harness->root.show();
        // Activation may take effect only later, so tests that send keys or read the focus first
        // wait with qWaitForWindowActive.
        harness->root.activateWindow();
    }
    BrenvikApp& app() { return *harness->app; }
};

// Tests that pass a shorter list do so to see which controls are then disabled and skipped by Tab.
const QStringList ALL_TOOLS = {"chdman", "ziso", "maxcso", "bin2iso"};

// Presses `key` on the widget that has the focus.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // An open menu takes the keys without being the focus widget, so a popup goes first; otherwise
    // Down or Return would land on the widget behind the menu.
    QWidget* target = QApplication::activePopupWidget();
    if (target == nullptr) {
        target = QApplication::focusWidget();
    }
    // QVERIFY returns from this helper alone: the test is marked as failed, but the calling test
    // function runs on.
    QVERIFY(target != nullptr);
    QTest::keyClick(target, key, modifiers);
}

// The widgets that Tab (or Shift+Tab) visits from the directory entry until it comes back.
QList<QWidget*> tab_cycle(BrenvikApp& app, Qt::Key key) {
    // The list starts with the directory entry, and coming back to it ends the loop without adding
    // it twice. The longest cycle expected has 11 stops, so the limit of 30 merely ends a walk
    // that never returns.
    QList<QWidget*> visited;
    app.dir_entry->setFocus();
    for (int i = 0; i < 30; ++i) {
        visited << QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget(), key);
        if (QApplication::focusWidget() == app.dir_entry) {
            break;
        }
    }
    return visited;
}

// Joins the accessible names into one line, such as "Directory > Browse... > Refresh", so a failed
// comparison shows the order at a glance. A null widget, where nothing had the focus, reads as
// "(none)".
QString names(const QList<QWidget*>& widgets) {
    QStringList out;
    for (QWidget* widget : widgets) {
        out << (widget == nullptr
                    ? QStringLiteral("(none)")
                    : QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name));
    }
    return out.join(QStringLiteral(" > "));
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data", if there is one. Each test builds its own Fixture, so no window state passes from
// one to the next.
class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    // Works in two passes: the first rejects any visible control without a name and records names
    // by widget, the second looks up the expected widgets, so a control absent from the tree fails
    // as well.
    void every_control_has_a_name() {
        Fixture fixture(ALL_TOOLS);
        BrenvikApp& app = fixture.app();
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.harness->root));

        std::vector<QAccessibleInterface*> nodes;
        walk(QAccessible::queryAccessibleInterface(&fixture.harness->root), nodes);
        std::map<QObject*, QString> named;
        for (QAccessibleInterface* node : nodes) {
            // Hidden nodes are passed over, since the demand for a name covers what is on show.
            if (node->state().invisible || !is_control(node->role())) {
                continue;
            }
            const QString name = node->text(QAccessible::Name);
            QVERIFY2(!name.trimmed().isEmpty(),
                     qPrintable(QStringLiteral("no name for a control of role %1 in %2")
                                    .arg(static_cast<int>(node->role()))
                                    .arg(node->parent()->text(QAccessible::Name))));
            // Items inside a widget, such as the rows of the list, have no object of their own to
            // serve as a key; they are checked by text further down.
            if (node->object() != nullptr) {
                named[node->object()] = name;
            }
        }

        // The walk reaches each control of the window, under the name a listener hears.
        const std::vector<std::pair<QWidget*, QString>> expected = {
            {app.dir_entry, "Directory"},
            {app.browse_btn, "Browse..."},
            {app.refresh_btn, "Refresh"},
            {app.file_tree, "Files"},
            {app.file_label, "File: Not Set"},
            {app.fmt_buttons.at("chd"), "CHD"},
            {app.fmt_buttons.at("zso"), "ZSO"},
            {app.fmt_buttons.at("cso"), "CSO"},
            {app.engine_buttons.at("ziso"), "ziso"},
            {app.engine_buttons.at("maxcso"), "maxcso"},
            {app.use_source_name_check, "Output as Filename.* (keep source name)"},
            {app.compress_btn, "Compress"},
            {app.bin2iso_btn, "BIN2ISO"},
            {app.quit_btn, "Quit"},
            {app.log_text, "Log"},
            {app.status_bar, "Ready"},
        };
        // Two checks keep the failures apart: a widget the walk never met is reported as not
        // reached, and one met under another name shows both names.
        for (const auto& [widget, name] : expected) {
            const auto found = named.find(widget);
            QVERIFY2(found != named.end(), qPrintable(name + QStringLiteral(" not reached")));
            QCOMPARE(found->second, name);
        }

        // The rows of the list read as their file names; the menus as their titles.
        QStringList texts;
        // Takes the text of every node, whatever its role or visibility, because the role filter
        // above would leave some of these out.
        for (QAccessibleInterface* node : nodes) {
            texts << node->text(QAccessible::Name);
        }
        for (const char* text : {"a.iso", "b.cue", "Filename", "File", "Help"}) {
            QVERIFY2(texts.contains(QString::fromUtf8(text)), text);
        }

        // Alt opens the menus by their initials; nothing else gained a mnemonic.
        QStringList titles;
        for (QAction* action : app.menu_bar->actions()) {
            titles << action->text();
            // Every title in the menu bar must own a menu, as it is dereferenced here. A separator
            // has an empty text and passes.
            for (QAction* entry : action->menu()->actions()) {
                QVERIFY2(!entry->text().contains('&'), qPrintable(entry->text()));
            }
        }
        // The order matters beyond this test: the menu tests below address File as index 0 and
        // Help as index 1.
        QCOMPARE(titles, (QStringList{"&File", "&Help"}));
        for (auto* button : fixture.harness->root.findChildren<QAbstractButton*>()) {
            QVERIFY2(!button->text().contains('&'), qPrintable(button->text()));
        }
    }

    void the_window_is_announced_as_a_window() {
        Fixture fixture(ALL_TOOLS);
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.harness->root));
        QAccessibleInterface* window =
            QAccessible::queryAccessibleInterface(&fixture.harness->root);
        QCOMPARE(window->role(), QAccessible::Window);
        // The name is compared whole, version included, so a new version number in the title needs
        // a change here too.
        QCOMPARE(window->text(QAccessible::Name),
                 QStringLiteral("Brenvik Compression Tool v0.2.0"));
    }

    void file_quit_reads_as_quit_with_its_key() {
        Fixture fixture(ALL_TOOLS);
        std::vector<QAccessibleInterface*> nodes;
        walk(QAccessible::queryAccessibleInterface(&fixture.harness->root), nodes);
        std::vector<QAccessibleInterface*> quit_entries;
        for (QAccessibleInterface* node : nodes) {
            // The role keeps the Quit button out, which is a PushButton. Matching by prefix still
            // collects an entry whose name has the key appended, and the exact comparison below
            // then fails showing that name.
            if (node->role() == QAccessible::MenuItem &&
                node->text(QAccessible::Name).startsWith(QStringLiteral("Quit"))) {
                quit_entries.push_back(node);
            }
        }
        QCOMPARE(quit_entries.size(), 1u);
        QAccessibleInterface* quit = quit_entries.front();
        QCOMPARE(quit->text(QAccessible::Name), QStringLiteral("Quit"));
        // Qt's menu entries give no key bindings through their action interface; the AT-SPI
        // bridge hands out the accelerator as the key binding of the entry's action instead.
        QVERIFY(quit->actionInterface() != nullptr);
        // Compares the whole list, so the entry must offer pressing and nothing else.
        QCOMPARE(quit->actionInterface()->actionNames(),
                 QStringList{QAccessibleActionInterface::pressAction()});
        QCOMPARE(quit->text(QAccessible::Accelerator), QStringLiteral("Ctrl+Q"));
    }

    void labels_read_as_what_they_show() {
        Fixture fixture(ALL_TOOLS);
        BrenvikApp& app = fixture.app();
        auto read = [](QWidget* widget, QAccessible::Text kind = QAccessible::Name) {
            return QAccessible::queryAccessibleInterface(widget)->text(kind);
        };
        // Covers every label of the window, including ones added later. The empty description
        // keeps a reader from hearing anything beyond the shown text.
        for (QLabel* label : fixture.harness->root.findChildren<QLabel*>()) {
            QCOMPARE(read(label), label->text());
            QCOMPARE(read(label, QAccessible::Description), QString());
        }

        // The status line is the window's status bar, and both labels follow what they show.
        QAccessibleInterface* status = QAccessible::queryAccessibleInterface(app.status_bar);
        QCOMPARE(status->role(), QAccessible::StatusBar);
        QCOMPARE(status->text(QAccessible::Name), QStringLiteral("Ready"));
        // Compared with no wait in between, so setting the variable has to update the accessible
        // name at once, not on a later pass of the event loop.
        app.status_var.set(QStringLiteral("Compressing..."));
        QCOMPARE(status->text(QAccessible::Name), QStringLiteral("Compressing..."));
        app.file_tree->setCurrentItem(app.file_tree->topLevelItem(0));
        QCOMPARE(read(app.file_label), QStringLiteral("File: a.iso"));
    }

    void radio_rows_are_groups_named_by_their_captions() {
        // Having one tool alone makes the disabled states below differ: CHD stays enabled, while
        // ZSO, CSO and both engines do not.
        Fixture fixture({"chdman"});
        BrenvikApp& app = fixture.app();
        const std::vector<std::pair<const std::map<QString, QRadioButton*>*, QString>> rows = {
            {&app.fmt_buttons, "Output Format"}, {&app.engine_buttons, "Compression Engine"}};
        for (const auto& [buttons, name] : rows) {
            for (const auto& [key, button] : *buttons) {
                // Asks each button for its parent in the accessibility tree, so a single button
                // left outside its group is caught; the grandparent must be the options frame
                // shared by both rows.
                QAccessibleInterface* group =
                    QAccessible::queryAccessibleInterface(button)->parent();
                QCOMPARE(group->role(), QAccessible::Grouping);
                QCOMPARE(group->text(QAccessible::Name), name);
                QCOMPARE(group->parent()->text(QAccessible::Name),
                         QStringLiteral("Compression Options"));
                // With chdman alone, every choice but CHD reads as unavailable.
                QCOMPARE(QAccessible::queryAccessibleInterface(button)->state().disabled,
                         key != QStringLiteral("chd"));
            }
        }
    }

    void a_disabled_button_hands_its_focus_to_the_log_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("focused_before");
        QTest::addColumn<QString>("focused_after");
        QTest::newRow("Compress, answered yes") << "compress" << true << "compress"
                                                << "log";
        // Declining starts no run, so the button stays enabled and keeps the focus.
        QTest::newRow("Compress, answered no") << "compress" << false << "compress"
                                               << "compress";
        QTest::newRow("BIN2ISO") << "bin2iso" << true << "bin2iso"
                                 << "log";
        // The focus moves only if the button had it; a user working in the directory entry is left
        // there.
        QTest::newRow("Compress without the focus") << "compress" << true << "entry"
                                                    << "entry";
    }
    void a_disabled_button_hands_its_focus_to_the_log() {
        QFETCH(QString, action);
        QFETCH(bool, yes);
        QFETCH(QString, focused_before);
        QFETCH(QString, focused_after);
        Fixture fixture(ALL_TOOLS);
        BrenvikApp& app = fixture.app();
        fixture.harness->dialogs.answer_yes = yes;
        // Until the window is active, QApplication::focusWidget() does not report the widget given
        // the focus, and the comparisons below would fail.
        QVERIFY(QTest::qWaitForWindowActive(&fixture.harness->root));
        // Row 0 is a.iso, a file that both actions accept.
        app.file_tree->setCurrentItem(app.file_tree->topLevelItem(0));
        const std::map<QString, QWidget*> widgets = {{"compress", app.compress_btn},
                                                     {"bin2iso", app.bin2iso_btn},
                                                     {"entry", app.dir_entry},
                                                     {"log", app.log_text}};
        widgets.at(focused_before)->setFocus();

        // Calls the handler directly, since a real click could itself move the focus and spoil the
        // row where the directory entry holds it.
        if (action == QStringLiteral("compress")) {
            app._on_compress();
        } else {
            app._on_bin2iso();
        }
        // Checked as soon as the handler returns: the focus has to move when the run starts, not
        // when it ends.
        QCOMPARE(QApplication::focusWidget(), widgets.at(focused_after));
        // The end of the run leaves the focus where it is.
        QTRY_COMPARE(app.status_var.get(), QStringLiteral("Ready"));
        QCOMPARE(QApplication::focusWidget(), widgets.at(focused_after));
    }

    void the_end_of_a_run_is_announced_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("announced");
        QTest::newRow("a compression") << "compress"
                                       << "Command completed successfully.";
        QTest::newRow("a failing BIN2ISO") << "bin2iso"
                                           << "Command exited with code 3";
    }
    // Follows one run through both channels, the invisible notification node in the accessibility
    // tree and the system announcer, and expects the last log line in each, word for word.
    void the_end_of_a_run_is_announced() {
        QFETCH(QString, action);
        QFETCH(QString, announced);
        Fixture fixture({"chdman", "bin2iso"}, {{"bin2iso", {"out=converting", "exit=3"}}});
        BrenvikApp& app = fixture.app();
        app.file_tree->setCurrentItem(app.file_tree->topLevelItem(0));
        // The same node is held through the whole run: its name starts out empty and changes in
        // place, while the node stays invisible.
        QAccessibleInterface* notice =
            QAccessible::queryAccessibleInterface(app.status_bar)->child(0);
        QCOMPARE(notice->role(), QAccessible::Notification);
        QVERIFY(notice->state().invisible);
        // What the system's own notification is given, for the screen readers that Qt's does
        // not reach (UI Automation on Windows).
        QStringList said_to_system;
        // Installed before the run starts, so that it also catches an announcement made too early.
        app.status_bar->set_system_announcer([&](QWidget& window, const QString& text) {
            said_to_system << text;
            return &window == app.status_bar;
        });

        if (action == QStringLiteral("compress")) {
            app._on_compress();
        } else {
            app._on_bin2iso();
        }
        // Still empty right after the start: beginning a run is not announced, its end is.
        QCOMPARE(notice->text(QAccessible::Name), QString());
        // Returning to "Ready" marks the end of the run; the log line and the announcement must
        // both be there by then.
        QTRY_COMPARE(app.status_var.get(), QStringLiteral("Ready"));
        QCOMPARE(fixture.harness->log().back(), announced);
        QCOMPARE(notice->text(QAccessible::Name), announced);
        QVERIFY(notice->state().invisible);
        // Comparing the whole list shows that the text was announced exactly once.
        QCOMPARE(said_to_system, QStringList{announced});
    }

    void tab_walks_the_regions_top_to_bottom_data() {
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("cycle");
        // Tab enters each group of radio buttons at its checked button, also when the program
        // checked it, and skips disabled controls.
        const QString check = QStringLiteral("Output as Filename.* (keep source name)");
        // Only the checked button of each group is a stop, so five radio buttons give two stops
        // and the cycle has 11.
        QTest::newRow("every tool")
            << ALL_TOOLS << QString() << QString()
            << QStringList{"Directory", "Browse...", "Refresh", "Files", "CHD", "ziso",
                           check,       "Compress",  "BIN2ISO", "Quit",  "Log"};
        QTest::newRow("every tool, CSO and maxcso chosen")
            << ALL_TOOLS << "cso"
            << "maxcso"
            << QStringList{"Directory", "Browse...", "Refresh", "Files", "CSO", "maxcso",
                           check,       "Compress",  "BIN2ISO", "Quit",  "Log"};
        // Both engines are disabled without ziso and maxcso, so that group has no stop at all;
        // with BIN2ISO skipped too, 9 stops remain.
        QTest::newRow("chdman only")
            << QStringList{"chdman"} << QString() << QString()
            << QStringList{"Directory", "Browse...", "Refresh", "Files", "CHD",
                           check,       "Compress",  "Quit",    "Log"};
        // CHD cannot be chosen without chdman, so the program itself has checked ZSO with maxcso;
        // Tab must enter the groups there although nobody clicked.
        QTest::newRow("maxcso only")
            << QStringList{"maxcso"} << QString() << QString()
            << QStringList{"Directory", "Browse...", "Refresh",  "Files", "ZSO",
                           "maxcso",    check,       "Compress", "Quit",  "Log"};
    }
    void tab_walks_the_regions_top_to_bottom() {
        QFETCH(QStringList, tools);
        QFETCH(QString, format);
        QFETCH(QString, engine);
        QFETCH(QStringList, cycle);
        Fixture fixture(tools);
        BrenvikApp& app = fixture.app();
        QVERIFY(QTest::qWaitForWindowActive(&fixture.harness->root));
        // An empty format means that the row tests the choice the program made at startup.
        if (!format.isEmpty()) {
            app.format_var.set(format);
            app.engine_var.set(engine);
        }

        const QList<QWidget*> forward = tab_cycle(app, Qt::Key_Tab);
        // Names are compared first because they make a readable failure; the comparison of the
        // widgets themselves follows below.
        QCOMPARE(names(forward), cycle.join(QStringLiteral(" > ")));
        QList<QWidget*> backward = tab_cycle(app, Qt::Key_Backtab);
        // Both lists begin with the directory entry, so only the rest is reversed: going back
        // gives A D C B, which turns into A B C D.
        std::reverse(backward.begin() + 1, backward.end());
        QCOMPARE(backward, forward);
    }

    // Looks at the chain itself instead of pressing Tab, so it also covers the unchecked radio
    // buttons that Tab skips: 14 controls here against the 11 stops of the full cycle.
    void focus_chain_holds_every_control_in_region_order() {
        Fixture fixture(ALL_TOOLS);
        BrenvikApp& app = fixture.app();
        const QList<QWidget*> order = {app.dir_entry,
                                       app.browse_btn,
                                       app.refresh_btn,
                                       app.file_tree,
                                       app.fmt_buttons.at("chd"),
                                       app.fmt_buttons.at("zso"),
                                       app.fmt_buttons.at("cso"),
                                       app.engine_buttons.at("ziso"),
                                       app.engine_buttons.at("maxcso"),
                                       app.use_source_name_check,
                                       app.compress_btn,
                                       app.bin2iso_btn,
                                       app.quit_btn,
                                       app.log_text};
        QList<QWidget*> chain;
        QWidget* widget = app.dir_entry;
        // The chain is circular and also holds labels and containers, which are filtered out. The
        // test comes at the end of the loop because the walk starts on the very widget that stops
        // it.
        do {
            if (order.contains(widget)) {
                chain << widget;
            }
            widget = widget->nextInFocusChain();
        } while (widget != app.dir_entry);
        QCOMPARE(chain, order);
    }

    // One continuous session: later steps rely on the selection, format and engine left by earlier
    // ones, so the steps cannot be reordered freely.
    void keys_alone_reach_every_control() {
        Fixture fixture(ALL_TOOLS);
        BrenvikApp& app = fixture.app();
        ScriptedDialogs& dialogs = fixture.harness->dialogs;
        QVERIFY(QTest::qWaitForWindowActive(&fixture.harness->root));
        // Tabs from the directory entry to `widget`.
        auto focus = [&](QWidget* widget) {
            app.dir_entry->setFocus();
            // Gives up after 20 presses and returns false if Tab does not get there. An unchecked
            // radio button is such a case: "maxcso" can be reached only by an arrow key until it
            // is the chosen engine.
            for (int i = 0; i < 20 && QApplication::focusWidget() != widget; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            return QApplication::focusWidget() == widget;
        };

        QVERIFY(focus(app.browse_btn));
        // The scripted dialogs record what was asked for, so the press returns without a real
        // chooser waiting for an answer.
        press(Qt::Key_Space);
        QCOMPARE(dialogs.shown.size(), 1u);
        QCOMPARE(dialogs.shown.back().kind, ScriptedDialogs::Kind::DirectoryChooser);

        // Written after the list was filled, so going from 2 rows to 3 shows that Refresh read the
        // directory again.
        write_file(fixture.dir.filePath("c.iso"));
        QVERIFY(focus(app.refresh_btn));
        press(Qt::Key_Space);
        QCOMPARE(app.file_tree->topLevelItemCount(), 3);

        // Entering the list marks its first row without choosing it; Space chooses it.
        QVERIFY(focus(app.file_tree));
        QCOMPARE(app.file_label->text(), QStringLiteral("File: Not Set"));
        press(Qt::Key_Space);
        QCOMPARE(app.file_label->text(), QStringLiteral("File: a.iso"));
        press(Qt::Key_Down);
        QCOMPARE(app.file_label->text(), QStringLiteral("File: b.cue"));
        // The log shows the path with the platform's separators, while QTemporaryDir builds it
        // with forward slashes.
        QVERIFY(fixture.harness->log().contains(
            "Selected: " + QDir::toNativeSeparators(fixture.dir.filePath("b.cue"))));

        // Arrows move inside a group and choose, with the coupling a click has; Tab enters a
        // group at its checked button.
        QVERIFY(focus(app.engine_buttons.at("ziso")));
        // Moving from ziso to maxcso also pulls the format over to CSO, just as a click on maxcso
        // would.
        press(Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), app.engine_buttons.at("maxcso"));
        QCOMPARE(app.engine_var.get(), QStringLiteral("maxcso"));
        QCOMPARE(app.format_var.get(), QStringLiteral("cso"));
        // Tab can reach CSO only because the step above checked it. Going left to ZSO then keeps
        // maxcso, as that engine also goes with ZSO.
        QVERIFY(focus(app.fmt_buttons.at("cso")));
        press(Qt::Key_Left);
        QCOMPARE(app.format_var.get(), QStringLiteral("zso"));
        QCOMPARE(app.engine_var.get(), QStringLiteral("maxcso"));

        QVERIFY(focus(app.use_source_name_check));
        press(Qt::Key_Space);
        // The option is on at the start, so a single press turns it off.
        QCOMPARE(app.use_source_name_var.get(), false);

        QVERIFY(focus(app.compress_btn));
        // The list still has b.cue selected from the steps above, and Compress refuses it with an
        // error dialog instead of starting a run.
        press(Qt::Key_Space);
        QCOMPARE(dialogs.shown.back().kind, ScriptedDialogs::Kind::Error);
        QVERIFY(dialogs.shown.back().text.contains("requires an ISO file"));

        QVERIFY(focus(app.bin2iso_btn));
        press(Qt::Key_Space);
        // Read before the run can be over; the wait that follows lets it finish before the steps
        // on the log and Quit.
        QCOMPARE(app.status_var.get(), QStringLiteral("Running BIN2ISO..."));
        QTRY_COMPARE(app.status_var.get(), QStringLiteral("Ready"));

        // The log takes a caret, so its lines can be read and copied from the keyboard.
        QVERIFY(focus(app.log_text));
        press(Qt::Key_Up, Qt::ShiftModifier);
        QVERIFY(app.log_text->textCursor().hasSelection());
        QVERIFY(app.log_text->isReadOnly());

        // Quit comes last because it hides the window, after which no control could take the
        // focus.
        QVERIFY(focus(app.quit_btn));
        press(Qt::Key_Space);
        QVERIFY(!fixture.harness->root.isVisible());
    }

    void menu_bar_answers_alt_and_the_arrow_keys_data() {
        // `menu` counts the presses of Right from the File title, and `downs` the presses of Down
        // once the menu is open.
        QTest::addColumn<int>("menu");
        QTest::addColumn<int>("downs");
        QTest::addColumn<QString>("title");
        QTest::newRow("Help, Credits") << 1 << 0 << "Credits";
        QTest::newRow("Help, Changelog") << 1 << 1 << "Changelog";
        QTest::newRow("Help, About") << 1 << 2 << "About";
    }
    void menu_bar_answers_alt_and_the_arrow_keys() {
        QFETCH(int, menu);
        QFETCH(int, downs);
        QFETCH(QString, title);
        Fixture fixture(ALL_TOOLS);
        BrenvikApp& app = fixture.app();
        QVERIFY(QTest::qWaitForWindowActive(&fixture.harness->root));
        app.dir_entry->setFocus();

        press(Qt::Key_Alt, Qt::AltModifier);
        // Alt alone marks the first title without opening its menu, so the presses of Right are
        // counted from File.
        QCOMPARE(app.menu_bar->activeAction(), app.menu_bar->actions().front());
        for (int i = 0; i < menu; ++i) {
            press(Qt::Key_Right);
        }
        // This press opens the menu with its first entry marked, so no further Down selects
        // Credits and two more select About.
        press(Qt::Key_Down);
        QMenu* opened = app.menu_bar->actions().at(menu)->menu();
        // The menu must be visible before more keys are sent, because press() picks its target by
        // asking for the active popup.
        QTRY_VERIFY(opened->isVisible());
        for (int i = 0; i < downs; ++i) {
            press(Qt::Key_Down);
        }
        press(Qt::Key_Return);
        QTRY_VERIFY(!opened->isVisible());
        // Exactly one dialog must have been shown, so an entry that fires twice, or none at all,
        // is caught.
        QCOMPARE(fixture.harness->dialogs.shown.size(), 1u);
        QCOMPARE(fixture.harness->dialogs.shown.back().title, title);
    }

    void alt_and_a_menus_initial_open_it_data() {
        // The key travels through the table as an int and is cast back to Qt::Key where it is
        // pressed.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("menu");
        QTest::newRow("Alt+F") << static_cast<int>(Qt::Key_F) << 0;
        QTest::newRow("Alt+H") << static_cast<int>(Qt::Key_H) << 1;
    }
    void alt_and_a_menus_initial_open_it() {
        QFETCH(int, key);
        QFETCH(int, menu);
        Fixture fixture(ALL_TOOLS);
        BrenvikApp& app = fixture.app();
        QVERIFY(QTest::qWaitForWindowActive(&fixture.harness->root));
        app.dir_entry->setFocus();
        // The entry has the focus while Alt and the letter are pressed, so unchanged text shows
        // that the letter opened the menu and was not typed.
        const QString typed = app.dir_entry->text();

        press(static_cast<Qt::Key>(key), Qt::AltModifier);
        QMenu* opened = app.menu_bar->actions().at(menu)->menu();
        QTRY_VERIFY(opened->isVisible());
        QCOMPARE(app.dir_entry->text(), typed);
        // The open menu is now the popup that press() finds, so Escape goes to it and closes it
        // before the window is torn down.
        press(Qt::Key_Escape);
        QTRY_VERIFY(!opened->isVisible());
    }

    void file_quit_from_the_menu_bar() {
        Fixture fixture(ALL_TOOLS);
        BrenvikApp& app = fixture.app();
        QVERIFY(QTest::qWaitForWindowActive(&fixture.harness->root));
        app.dir_entry->setFocus();
        press(Qt::Key_Alt, Qt::AltModifier);
        // Opening the menu marks its first entry, so Return right after it triggers Quit only as
        // long as Quit stands first under File.
        press(Qt::Key_Down);
        QTRY_VERIFY(app.menu_bar->actions().front()->menu()->isVisible());
        press(Qt::Key_Return);
        QTRY_VERIFY(!fixture.harness->root.isVisible());
    }

    void enter_in_the_directory_entry_is_unbound() {
        Fixture fixture(ALL_TOOLS);
        BrenvikApp& app = fixture.app();
        QVERIFY(QTest::qWaitForWindowActive(&fixture.harness->root));
        const QStringList log_before = fixture.harness->log();
        // Left unlisted on purpose: if either key refreshed the list, it would hold 3 rows instead
        // of 2.
        write_file(fixture.dir.filePath("c.iso"));
        app.dir_entry->setFocus();
        // Return is the main key and Enter the one on the keypad; Qt reports them as different
        // keys, so each needs its own press.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(app.dir_entry, key);
        }
        QCOMPARE(app.file_tree->topLevelItemCount(), 2);
        QVERIFY(fixture.harness->dialogs.shown.empty());
        QCOMPARE(fixture.harness->log(), log_before);
        QVERIFY(fixture.harness->root.isVisible());
    }

    void window_carries_its_icon() {
        Fixture fixture(ALL_TOOLS);
        const QIcon icon = fixture.harness->root.windowIcon();
        QVERIFY(!icon.isNull());
        // Drawn from the SVG: the disc fills the middle and the corners stay clear.
        const QImage image = icon.pixmap(QSize(64, 64)).toImage();
        // An icon made of fixed pixmaps is not scaled up on request, so getting the full 64 by 64
        // shows that it can supply this size.
        QCOMPARE(image.size(), QSize(64, 64));
        QCOMPARE(image.pixelColor(32, 32).alpha(), 255);
        QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
    }
};

// The moc include has to follow the class, because it defines the meta-object through which Qt
// Test finds the slots.
BRENVIK_TEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
