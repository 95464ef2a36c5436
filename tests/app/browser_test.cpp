// The file browser in the window: the list, the label, the "Selected: " line, the chooser
// and both error boxes.

#include "app/file_list.h"
#include "support/app_harness.h"
#include "support/test_main.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace brenvik;

namespace {

// The three column texts in column order, so that a whole row compares as one value.
QStringList row(const QTreeWidgetItem* item) {
    return {item->text(0), item->text(1), item->text(2)};
}

// Reads the top-level items in the order shown, so comparing the result checks the sorting as well
// as the contents. An empty list gives an empty result.
QList<QStringList> rows(const FileList* list) {
    QList<QStringList> all;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        all << row(list->topLevelItem(i));
    }
    return all;
}

// visualItemRect() answers in viewport coordinates, so the click goes to the viewport and not to
// the list widget. The row must exist and be visible, as a row out of view has no valid rectangle
// to click; callers that depend on the click show the window first.
void click_row(FileList* list, int index) {
    const QRect rect = list->visualItemRect(list->topLevelItem(index));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// Keeps order and duplicates, so the size of the result counts how often such a line was logged
// and last() is the newest one.
QStringList lines_starting(const QStringList& lines, const QString& prefix) {
    QStringList found;
    for (const QString& line : lines) {
        if (line.startsWith(prefix)) {
            found << line;
        }
    }
    return found;
}

// A name with what a shell or an option parser would act on. Windows allows no '"' in a
// file name.
#ifdef Q_OS_WIN
const QString ODD_NAME = QStringLiteral("Spiel $(x) 'a' -v Ü.iso");
#else
// The blanks, quotes, "$(x)" and " -v " must come through the list, the label and the log
// unchanged, and the "Ü" shows whether paths are kept as UTF-8.
const QString ODD_NAME = QStringLiteral("Spiel $(x) \"1\" 'a' -v Ü.iso");
#endif

} // namespace

class BrowserTest : public QObject {
    Q_OBJECT

private slots:
    void lists_images_sorted_with_sizes_and_types() {
        QTemporaryDir dir;
        // 1280 bytes are exactly 1.25 KB, a tie between 1.2 and 1.3. The expected "1.2 KB" below
        // pins the rounding.
        write_file(dir.filePath("b.cue"), 1280);
        write_file(dir.filePath("game.iso"), 700LL * 1024 * 1024);
        // A leading dot hides a file on Unix, yet this one is expected in the list, with ".ISO" as
        // its type.
        write_file(dir.filePath(".game.iso"), 1);
        write_file(dir.filePath("readme.txt"), 1);
        // The last suffix decides: ".iso" in the middle of a name does not make an image.
        write_file(dir.filePath("track.iso.bak"), 1);
        // A directory with an image's suffix is neither listed nor entered, so inner.iso must not
        // turn up either.
        QDir(dir.path()).mkdir("folder.iso");
        write_file(dir.filePath("folder.iso/inner.iso"), 1);

        StandInTools tools;
        AppHarness harness(tools);
        harness.app->dir_var.set(dir.path());
        harness.app->_populate_file_list();

        const QList<QStringList> listed = rows(harness.app->file_tree);
        // The files were created in another order than the one expected here, so the comparison
        // fails if the rows are not sorted.
        QCOMPARE(listed, (QList<QStringList>{{".game.iso", "1.0 B", ".ISO"},
                                             {"b.cue", "1.2 KB", ".CUE"},
                                             {"game.iso", "700.0 MB", ".ISO"}}));
        const QTreeWidgetItem* first = harness.app->file_tree->topLevelItem(0);
        // The mask drops the vertical flags, which the item may carry beside the horizontal one.
        QCOMPARE(first->textAlignment(0) & Qt::AlignHorizontal_Mask, int(Qt::AlignLeft));
        QCOMPARE(first->textAlignment(1) & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
        QCOMPARE(first->textAlignment(2) & Qt::AlignHorizontal_Mask, int(Qt::AlignHCenter));
        QCOMPARE(harness.app->selected_dir,
                 std::optional(QDir::toNativeSeparators(dir.path()).toStdString()));
        // A scan sets the directory but chooses no file, even when it finds images.
        QVERIFY(!harness.app->selected_file);
        QCOMPARE(harness.app->file_label_var.get(), QStringLiteral("File: Not Set"));
        QVERIFY(harness.dialogs.shown.empty());
    }

    void list_headings_and_columns() {
        StandInTools tools;
        AppHarness harness(tools);
        FileList* list = harness.app->file_tree;
        QHeaderView* heading = list->header();
        QCOMPARE(list->headerItem()->text(0), QStringLiteral("Filename"));
        QCOMPARE(list->headerItem()->text(1), QStringLiteral("Size"));
        QCOMPARE(list->headerItem()->text(2), QStringLiteral("Type"));
        QCOMPARE(heading->defaultAlignment() & Qt::AlignHorizontal_Mask, int(Qt::AlignHCenter));
        // Headings that take no clicks cannot be used to sort the rows differently.
        QVERIFY(!heading->sectionsClickable());
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);

        // A drag cannot make a column narrower than its own minimum.
        heading->resizeSection(1, 10);
        // A request for 10 gives 60 here, and one for 50 gives 200 below. The minimum differs by
        // column, so a single minimum for the whole header would not pass.
        QCOMPARE(heading->sectionSize(1), 60);
        heading->resizeSection(0, 50);
        QCOMPARE(heading->sectionSize(0), 200);

        // The columns fill the list, and width beyond their natural widths is shared by
        // all three: a long file label widens the window and with it the list.
        harness.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&harness.root));
        // Reads the sections anew on each call, because QTRY_COMPARE repeats it until the layout
        // has settled.
        auto total = [heading] {
            return heading->sectionSize(0) + heading->sectionSize(1) + heading->sectionSize(2);
        };
        QTRY_COMPARE(total(), list->viewport()->width());
        harness.app->file_label_var.set("File: " + QString(200, QLatin1Char('W')));
        // Wait for the wider list first. Without this the next comparison could pass on the old
        // layout, where the columns already filled the narrower list.
        QTRY_VERIFY(list->viewport()->width() > 800);
        QTRY_COMPARE(total(), list->viewport()->width());
        // The three bounds add up to 480, so a list wider than 800 has over 320 to hand out. If
        // one column took the whole surplus, at least one of these strict comparisons would fail.
        QVERIFY(heading->sectionSize(0) > 320);
        QVERIFY(heading->sectionSize(1) > 100);
        QVERIFY(heading->sectionSize(2) > 60);
    }

    void selecting_a_row_sets_the_file_label_and_log() {
        QTemporaryDir dir;
        const QString odd_name = ODD_NAME;
        // The rows are addressed by index below: a.iso must be row 0 and the odd name row 1. That
        // needs "a" sorted before "S", which plain byte order would reverse.
        write_file(dir.filePath("a.iso"), 1);
        write_file(dir.filePath(odd_name), 1);

        StandInTools tools;
        AppHarness harness(tools);
        BrenvikApp& app = *harness.app;
        harness.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&harness.root));
        app.dir_var.set(dir.path());
        app._populate_file_list();

        click_row(app.file_tree, 0);
        // The label shows the bare name, while selected_file and the log hold the full path with
        // the platform's separators.
        const QString first = QDir::toNativeSeparators(dir.filePath("a.iso"));
        QCOMPARE(app.selected_file, std::optional<std::string>(first.toStdString()));
        QCOMPARE(app.file_label->text(), QStringLiteral("File: a.iso"));
        QCOMPARE(lines_starting(harness.log(), "Selected: "), QStringList{"Selected: " + first});

        // The row already selected, clicked again, is selected again.
        click_row(app.file_tree, 0);
        QCOMPARE(lines_starting(harness.log(), "Selected: ").size(), 2);

        // An arrow key moves the selection.
        QTest::keyClick(app.file_tree, Qt::Key_Down);
        const QString second = QDir::toNativeSeparators(dir.filePath(odd_name));
        QCOMPARE(app.selected_file, std::optional<std::string>(second.toUtf8().toStdString()));
        QCOMPARE(app.file_label->text(), "File: " + odd_name);
        QCOMPARE(lines_starting(harness.log(), "Selected: ").last(), "Selected: " + second);

        // The list keeps the chosen file's row selected: a Ctrl+click or Ctrl+Space on it, or a
        // click below the rows, would otherwise leave no row selected while the label and
        // Compress still name that file.
        QWidget* const viewport = app.file_tree->viewport();
        // Taken once, after the arrow key has moved the selection to row 1, so the gestures aim at
        // the row that is already selected.
        const QPoint on_row =
            app.file_tree->visualItemRect(app.file_tree->topLevelItem(1)).center();
        const struct {
            const char* name;
            // Each lambda has a type of its own; std::function lets them share one array.
            std::function<void()> act;
        } gestures[] = {
            {"Ctrl+click",
             [&] { QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, on_row); }},
            {"Ctrl+Space",
             [&] { QTest::keyClick(app.file_tree, Qt::Key_Space, Qt::ControlModifier); }},
            {"a click below the rows",
             [&] {
                 // Two pixels above the lower edge of the viewport, which two rows must leave
                 // blank for the click to miss them both.
                 QTest::mouseClick(viewport, Qt::LeftButton, {},
                                   QPoint(on_row.x(), viewport->height() - 2));
             }},
        };
        for (const auto& gesture : gestures) {
            gesture.act();
            // The loop checks each gesture at the same place, so the message carries the gesture's
            // name to tell which one failed.
            QVERIFY2(app.file_tree->selectedItems() ==
                         QList<QTreeWidgetItem*>{app.file_tree->topLevelItem(1)},
                     gesture.name);
            QCOMPARE(app.selected_file, std::optional<std::string>(second.toUtf8().toStdString()));
        }

        // A new scan clears the selection.
        app._on_refresh();
        // The same two files are listed again, but the choice made before the scan is not carried
        // over.
        QVERIFY(!app.selected_file);
        QCOMPARE(app.file_label->text(), QStringLiteral("File: Not Set"));
        QCOMPARE(app.file_tree->topLevelItemCount(), 2);
    }

    void empty_entry_lists_the_working_directory_with_bare_names() {
        QTemporaryDir dir;
        write_file(dir.filePath("game.iso"), 1);
        // Read before the change, as it cannot be recovered afterwards.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));

        StandInTools tools;
        AppHarness harness(tools);
        harness.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&harness.root));
        harness.app->dir_var.set(QString());
        harness.app->_populate_file_list();
        click_row(harness.app->file_tree, 0);
        // Put back ahead of the comparisons, because a failed QCOMPARE returns from the slot at
        // once and the slots after it would run in the temporary directory.
        QDir::setCurrent(previous);

        // With no directory entered, no prefix is added: the path is the bare "game.iso", relative
        // to the working directory.
        QCOMPARE(harness.app->selected_file, std::optional<std::string>("game.iso"));
        QCOMPARE(lines_starting(harness.log(), "Selected: "), QStringList{"Selected: game.iso"});
    }

    void browse_lists_the_chosen_directory_and_cancel_changes_nothing() {
        QTemporaryDir dir;
        write_file(dir.filePath("game.iso"), 1);
        StandInTools tools;
        AppHarness harness(tools);
        BrenvikApp& app = *harness.app;
        const QString start = app.dir_var.get();

        // No directory has been given to the scripted chooser yet, so this first click plays the
        // cancelled one.
        QTest::mouseClick(app.browse_btn, Qt::LeftButton);
        QCOMPARE(harness.dialogs.shown.size(), std::size_t{1});
        QCOMPARE(harness.dialogs.shown[0].kind, ScriptedDialogs::Kind::DirectoryChooser);
        QCOMPARE(harness.dialogs.shown[0].title,
                 QStringLiteral("Select Directory with ISO/CUE files"));
        // For a chooser the recorded text is the directory it was opened at, here the one in the
        // entry.
        QCOMPARE(harness.dialogs.shown[0].text, start);
        QCOMPARE(app.dir_entry->text(), start);

        harness.dialogs.chosen_directory = dir.path();
        QTest::mouseClick(app.browse_btn, Qt::LeftButton);
        QCOMPARE(app.dir_entry->text(), dir.path());
        // Choosing a directory lists it at once, without a click on Refresh.
        QCOMPARE(app.file_tree->topLevelItemCount(), 1);
    }

    void typed_directory_is_taken_exactly_as_typed() {
        QTemporaryDir dir;
        write_file(dir.filePath("game.iso"), 1);
        StandInTools tools;
        AppHarness harness(tools);
        BrenvikApp& app = *harness.app;
        harness.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&harness.root));

        // Typing alone lists nothing, and Enter is not bound.
        app.dir_entry->selectAll();
        // The old text was selected, so the first key replaces it instead of adding to it.
        QTest::keyClicks(app.dir_entry, dir.path());
        QTest::keyClick(app.dir_entry, Qt::Key_Return);
        // The variable follows the typing, but the list stays empty until Refresh is clicked.
        QCOMPARE(app.dir_var.get(), dir.path());
        QCOMPARE(app.file_tree->topLevelItemCount(), 0);
        QTest::mouseClick(app.refresh_btn, Qt::LeftButton);
        QCOMPARE(app.file_tree->topLevelItemCount(), 1);

        // A blank in front is part of the path, and "~" is not expanded.
        for (const QString& typed : {" " + dir.path(), QStringLiteral("~")}) {
            // Makes shown[0] the box of this round and not the one before.
            harness.dialogs.shown.clear();
            app.dir_var.set(typed);
            app._on_refresh();
            QCOMPARE(harness.dialogs.shown.size(), std::size_t{1});
            QCOMPARE(harness.dialogs.shown[0].kind, ScriptedDialogs::Kind::Error);
            QCOMPARE(harness.dialogs.shown[0].title, QStringLiteral("Error"));
            QCOMPARE(harness.dialogs.shown[0].text,
                     "Directory not found:\n" + QDir::toNativeSeparators(typed));
            // A failed scan also empties the list: the row from the good directory is gone.
            QCOMPARE(app.file_tree->topLevelItemCount(), 0);
            // The last directory found stays the output directory.
            QCOMPARE(app.selected_dir,
                     std::optional(QDir::toNativeSeparators(dir.path()).toStdString()));
        }
    }

    // Voice control or a screen reader's edit mode change the entry through its accessible
    // text interface, not by typing: Refresh must list what the entry then shows.
    void directory_put_in_by_assistive_technology_is_what_refresh_lists() {
        QTemporaryDir dir;
        write_file(dir.filePath("game.iso"), 1);
        StandInTools tools;
        AppHarness harness(tools);
        BrenvikApp& app = *harness.app;
        QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(app.dir_entry);
        // Both pointers are used below, and Qt returns null for an object or interface it does not
        // have.
        QVERIFY(entry != nullptr && entry->editableTextInterface() != nullptr);

        // Replaces from offset 0 up to the text's length, which is the whole entry.
        entry->editableTextInterface()->replaceText(
            0, static_cast<int>(app.dir_entry->text().size()), dir.path());
        QCOMPARE(app.dir_entry->text(), dir.path());
        // No key event took place, so the variable must follow the change of text itself.
        QCOMPARE(app.dir_var.get(), dir.path());
        app._on_refresh();
        QCOMPARE(app.file_tree->topLevelItemCount(), 1);

        // The offset equals the length of the text, so this appends and leaves a path that does
        // not exist.
        entry->editableTextInterface()->insertText(static_cast<int>(dir.path().size()),
                                                   QStringLiteral("/missing"));
        QCOMPARE(app.dir_var.get(), dir.path() + "/missing");

        // What the program puts there itself runs no command.
        harness.dialogs.shown.clear();
        app.dir_var.set(dir.path());
        QCOMPARE(app.dir_entry->text(), dir.path());
        // This is the row from the Refresh above.
        QCOMPARE(app.file_tree->topLevelItemCount(), 1);
        QVERIFY(harness.dialogs.shown.empty());
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so its moc output has
// to be included below.
BRENVIK_TEST_MAIN(BrowserTest)

#include "browser_test.moc"
