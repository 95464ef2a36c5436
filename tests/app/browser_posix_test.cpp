// The file browser's refusals, made with POSIX permission bits: a directory that cannot be
// read, and one that cannot be entered. Windows has no such bits (a directory is closed by its
// access control list), so these cases are POSIX's.
//
// Run as root, this program first becomes the unprivileged user "nobody": root is never
// refused, and the "Permission denied:" box would go untested.

#include "app/file_list.h"
#include "support/app_harness.h"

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
};

int main(int argc, char** argv) {
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        return 2;
    }
    QApplication application(argc, argv);
    BrowserPosixTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "browser_posix_test.moc"
