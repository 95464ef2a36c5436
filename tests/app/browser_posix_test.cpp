// The file browser's refusals, made with POSIX permission bits: a directory that cannot be
// read, and one that cannot be entered. Windows has no such bits (a directory is closed by its
// access control list), so these cases are POSIX's. So are names that differ only in case:
// Windows' file systems take them for one file.
//
// Run as root, this program first becomes the unprivileged user "nobody": root is never
// refused, and the "Permission denied:" box would go untested.

#include "app/file_list.h"
#include "support/app_harness.h"
#include "support/test_main.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace brenvik;

class BrowserPosixTest : public QObject {
    Q_OBJECT

private slots:
    void refusals_show_their_boxes() {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("locked");
        write_file(dir.filePath("locked/game.iso"), 1);
        QDir(dir.path()).mkpath("closed/inner");
        QCOMPARE(::chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0), 0);
        QCOMPARE(::chmod(QFile::encodeName(dir.filePath("closed")).constData(), 0), 0);

        StandInTools tools;
        AppHarness harness(tools);
        BrenvikApp& app = *harness.app;

        app.dir_var.set(dir.filePath("locked") + "/");
        app._populate_file_list();
        QCOMPARE(harness.dialogs.shown.size(), std::size_t{1});
        QCOMPARE(harness.dialogs.shown[0].title, QStringLiteral("Error"));
        QCOMPARE(harness.dialogs.shown[0].text, "Permission denied:\n" + dir.filePath("locked"));
        QCOMPARE(app.file_tree->topLevelItemCount(), 0);
        QVERIFY(app.selected_dir.has_value());

        app.dir_var.set(dir.filePath("closed/inner"));
        app._populate_file_list();
        QCOMPARE(harness.dialogs.shown.size(), std::size_t{2});
        QCOMPARE(harness.dialogs.shown[1].text,
                 "Directory not found:\n" + dir.filePath("closed/inner"));

        ::chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0700);
        ::chmod(QFile::encodeName(dir.filePath("closed")).constData(), 0700);
    }

    // "Game.ISO" and "game.iso" share a key and keep the order the directory gave.
    void names_equal_but_for_case_are_both_listed() {
        QTemporaryDir dir;
        write_file(dir.filePath("game.iso"), 700LL * 1024 * 1024);
        write_file(dir.filePath("Game.ISO"), 0);

        StandInTools tools;
        AppHarness harness(tools);
        harness.app->dir_var.set(dir.path());
        harness.app->_populate_file_list();

        FileList* list = harness.app->file_tree;
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(QSet<QString>({list->topLevelItem(0)->text(0), list->topLevelItem(1)->text(0)}),
                 QSet<QString>({"Game.ISO", "game.iso"}));
        for (int i = 0; i < 2; ++i) {
            const QTreeWidgetItem* image = list->topLevelItem(i);
            QCOMPARE(image->text(1), image->text(0) == "Game.ISO" ? "0.0 B" : "700.0 MB");
            QCOMPARE(image->text(2), ".ISO");
        }
    }
};

int main(int argc, char** argv) {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        return 2;
    }
    const brenvik::PreparedApplication prepared(argc, argv);
    BrowserPosixTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "browser_posix_test.moc"
