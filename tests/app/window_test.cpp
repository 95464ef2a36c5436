// The window: its title, regions, menus, ways to quit, help boxes, log and placement.

#include "app/app_info.h"
#include "app/file_list.h"
#include "app/log_view.h"
#include "app/window_setup.h"
#include "support/app_harness.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <thread>

using namespace brenvik;

namespace {

QStringList menu_entries(QMenu* menu) {
    QStringList entries;
    for (QAction* action : menu->actions()) {
        entries << (action->isSeparator() ? QStringLiteral("---") : action->text());
    }
    return entries;
}

QMenu* top_menu(BrenvikApp& app, const QString& title) {
    for (QAction* action : app.menu_bar->actions()) {
        if (action->text() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

int top_of(QWidget* widget, QWidget* root) {
    return widget->mapTo(root, QPoint(0, 0)).y();
}

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void title_size_and_regions() {
        StandInTools tools;
        AppHarness harness(tools);
        BrenvikApp& app = *harness.app;
        harness.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&harness.root));

        QCOMPARE(harness.root.windowTitle(), QStringLiteral("Brenvik Compression Tool v0.2.0"));
        QVERIFY(harness.root.width() >= 650);
        QVERIFY(harness.root.height() >= 420);
        QCOMPARE(harness.root.minimumSize(), harness.root.maximumSize());

        // The six regions stack in this order.
        const QList<QWidget*> regions = {
            app.dir_entry,    app.file_tree, app.file_label, app.fmt_buttons.at("chd"),
            app.compress_btn, app.log_text,  app.status_bar};
        for (qsizetype i = 1; i < regions.size(); ++i) {
            QVERIFY2(top_of(regions[i - 1], &harness.root) < top_of(regions[i], &harness.root),
                     qPrintable(QStringLiteral("region %1 out of order").arg(i)));
        }
        QStringList frames;
        for (auto* frame : harness.root.findChildren<QGroupBox*>()) {
            frames << frame->title();
        }
        QCOMPARE(frames, (QStringList{"File Browser", "Compression Options", "Log"}));

        QStringList labels;
        for (auto* label : harness.root.findChildren<QLabel*>()) {
            labels << label->text();
        }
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
        QCOMPARE(buttons, (QStringList{"Browse...", "Refresh", "CHD", "ZSO", "CSO", "ziso",
                                       "maxcso", "Output as Filename.* (keep source name)",
                                       "Compress", "BIN2ISO", "Quit"}));
        QVERIFY(app.use_source_name_check->isChecked());
        QCOMPARE(app.dir_entry->text(), QDir::currentPath());
        QVERIFY(app.log_text->isReadOnly());

        // The "Quit" button keeps to the right edge; "Compress" and "BIN2ISO" to the left.
        QVERIFY(app.quit_btn->mapTo(&harness.root, QPoint(app.quit_btn->width(), 0)).x() >
                harness.root.width() - 20);
        QVERIFY(app.compress_btn->mapTo(&harness.root, QPoint(0, 0)).x() <
                app.bin2iso_btn->mapTo(&harness.root, QPoint(0, 0)).x());
    }

    void window_follows_its_contents_but_not_below_the_minimum() {
        StandInTools tools;
        AppHarness harness(tools);
        harness.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&harness.root));
        const QSize start = harness.root.size();

        harness.app->file_label_var.set(QStringLiteral("File: ") + QString(300, QLatin1Char('W')));
        QTRY_VERIFY(harness.root.width() > start.width());
        QVERIFY(harness.app->file_label->width() >= harness.app->file_label->sizeHint().width());

        harness.app->file_label_var.set(QStringLiteral("File: Not Set"));
        QTRY_COMPARE(harness.root.size(), start);
        QVERIFY(harness.root.width() >= 650 && harness.root.height() >= 420);
    }

    void menus() {
        StandInTools tools;
        AppHarness harness(tools);
        QStringList titles;
        for (QAction* action : harness.app->menu_bar->actions()) {
            titles << action->text();
        }
        QCOMPARE(titles, (QStringList{"File", "Help"}));
        QCOMPARE(menu_entries(top_menu(*harness.app, "File")), QStringList{"Quit\tCtrl+Q"});
        QCOMPARE(menu_entries(top_menu(*harness.app, "Help")),
                 (QStringList{"Credits", "Changelog", "---", "About"}));
        QVERIFY(!top_menu(*harness.app, "File")->isTearOffEnabled());
        QVERIFY(!top_menu(*harness.app, "Help")->isTearOffEnabled());
    }

    void every_quit_path_closes_the_window_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("Quit button") << "button";
        QTest::newRow("File, Quit") << "menu";
        QTest::newRow("Ctrl+q in the directory entry") << "key-entry";
        QTest::newRow("Ctrl+q on the log") << "key-log";
        QTest::newRow("window manager close") << "close";
    }
    void every_quit_path_closes_the_window() {
        QFETCH(QString, path);
        StandInTools tools;
        AppHarness harness(tools);
        harness.root.show();
        QVERIFY(QTest::qWaitForWindowActive(&harness.root));
        BrenvikApp& app = *harness.app;
        QTimer::singleShot(0, &harness.root, [&] {
            if (path == "button") {
                QTest::mouseClick(app.quit_btn, Qt::LeftButton);
            } else if (path == "menu") {
                top_menu(app, "File")->actions().front()->trigger();
            } else if (path == "key-entry") {
                app.dir_entry->setFocus();
                QTest::keyClick(app.dir_entry, Qt::Key_Q, Qt::ControlModifier);
            } else if (path == "key-log") {
                app.log_text->setFocus();
                QTest::keyClick(app.log_text, Qt::Key_Q, Qt::ControlModifier);
            } else {
                harness.root.close();
            }
        });
        // The event loop must end by itself; the watchdog only keeps a failure from hanging.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
        watchdog.start(5000);
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!harness.root.isVisible());
    }

    void ctrl_shift_q_is_not_bound() {
        StandInTools tools;
        AppHarness harness(tools);
        harness.root.show();
        QVERIFY(QTest::qWaitForWindowActive(&harness.root));
        harness.app->dir_entry->setFocus();
        QTest::keyClick(harness.app->dir_entry, Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(harness.root.isVisible());
    }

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
    void help_boxes() {
        QFETCH(QString, entry);
        QFETCH(QString, text);
        StandInTools tools;
        AppHarness harness(tools);
        const QStringList log_before = harness.log();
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
        QCOMPARE(harness.log(), log_before);
    }

    void log_appends_lines_and_follows_the_end() {
        StandInTools tools;
        AppHarness harness(tools);
        harness.root.show();
        BrenvikApp& app = *harness.app;
        const qsizetype before = harness.log().size();
        for (int i = 0; i < 50; ++i) {
            app._log(QStringLiteral("line %1").arg(i));
        }
        app.log_text->verticalScrollBar()->setValue(0);
        app._log(QString());
        app._log(QStringLiteral("two\nlines"));
        const QStringList lines = harness.log().mid(before);
        QCOMPARE(lines.size(), 53);
        QCOMPARE(lines[50], QString());
        QCOMPARE(lines[51], QStringLiteral("two"));
        QCOMPARE(lines[52], QStringLiteral("lines"));
        QScrollBar* scroll = app.log_text->verticalScrollBar();
        QCOMPARE(scroll->value(), scroll->maximum());
        QVERIFY(scroll->maximum() > 0);

        // The user cannot type into the log.
        app.log_text->setFocus();
        QTest::keyClicks(app.log_text, QStringLiteral("typed"));
        QTest::keyClick(app.log_text, Qt::Key_Backspace);
        QCOMPARE(harness.log().mid(before), lines);
    }

    void log_from_many_threads_keeps_each_threads_order() {
        StandInTools tools;
        AppHarness harness(tools);
        BrenvikApp& app = *harness.app;
        const qsizetype before = harness.log().size();
        constexpr int threads = 8;
        constexpr int per_thread = 400;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&app, t] {
                for (int n = 0; n < per_thread; ++n) {
                    app._log(QStringLiteral("%1 %2").arg(t).arg(n));
                }
            });
        }
        for (auto& worker : workers) {
            worker.join();
        }
        QTRY_COMPARE(harness.log().size() - before, qsizetype{threads * per_thread});
        std::vector<int> next(threads, 0);
        for (const QString& line : harness.log().mid(before)) {
            const QStringList parts = line.split(' ');
            const int t = parts[0].toInt();
            QCOMPARE(parts[1].toInt(), next[static_cast<std::size_t>(t)]);
            ++next[static_cast<std::size_t>(t)];
        }
    }

    void centring() {
        QCOMPARE(centred_position(QRect(0, 0, 1366, 768), QSize(651, 500)), QPoint(358, 134));
        QCOMPARE(centred_position(QRect(0, 0, 800, 600), QSize(1001, 701)), QPoint(-100, -50));
        QCOMPARE(centred_position(QRect(1920, 0, 1366, 768), QSize(651, 500)),
                 QPoint(1920 + 358, 134));

        StandInTools tools;
        AppHarness harness(tools);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(harness.root.pos(), centred_position(screen, harness.root.size()));
    }

    void theme_preference() {
        QCOMPARE(preferred_style({"Windows", "Fusion"}), std::optional<QString>("Fusion"));
        QCOMPARE(preferred_style({"windows"}), std::optional<QString>("Windows"));
        QCOMPARE(preferred_style({"Breeze"}), std::optional<QString>());
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
