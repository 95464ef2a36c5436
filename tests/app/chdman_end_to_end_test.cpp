// The whole way from the file list to a CHD image, with the real chdman found along PATH:
// the image it writes must be valid and hold exactly the source's sectors.

#include "app/file_list.h"
#include "support/app_harness.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace brenvik;

namespace {

// Makes a disc image, compresses it by clicking through the window, then has chdman describe,
// verify and extract the result. The external tools that prepare and check the files go through
// run(), which blocks, while the window runs its command in the background and the test waits for
// the status bar to return to "Ready". The expected bytes, the source path and the frame count are
// fixed before the window opens and compared at the end. initTestCase comes first and stops
// everything when chdman is missing. This limit applies to each blocking run and to the wait for
// the compression.
constexpr int TOOL_TIMEOUT_MS = 120'000;

// An exit code of -1 marks a program that did not start, crashed or ran out of time; the output is
// then Qt's error text and not the program's own.
struct Finished {
    int exit_code = -1;
    QString output;
};

// Runs a program to its end; both streams together.
Finished run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished also returns false when the program could not be started, so a missing tool
    // ends here too. One still running after the limit is killed when the QProcess is destroyed.
    if (!process.waitForFinished(TOOL_TIMEOUT_MS) || process.exitStatus() != QProcess::NormalExit) {
        return {-1, process.errorString()};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// A file that cannot be opened reads as empty, so a missing file shows up only when the result is
// compared with bytes known not to be empty.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as a failure. The file is flushed and closed when it goes out of scope,
// before another program reads it.
bool write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A data track of `sectors` raw 2352-byte sectors whose bytes differ from sector to sector.
QByteArray raw_track(int sectors) {
    // The count is widened before multiplying, so the product is not computed in int. The array
    // may start uninitialized because the loop writes every byte.
    QByteArray bytes(qsizetype{sectors} * 2352, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Byte 0 of sector 1 is (2352 * 7 + 1) % 251 = 150, where sector 0 starts with 0 and
        // sector 2 with 49. Lost or swapped neighbouring sectors therefore change the data; the
        // pattern repeats only after 251 sectors.
        bytes[i] = static_cast<char>((i * 7 + i / 2352) % 251);
    }
    return bytes;
}

} // namespace

class ChdmanEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before the other slots, and a failure or skip here keeps them from
    // running. CI counts as set even when its value is empty.
    void initTestCase() {
        if (QStandardPaths::findExecutable("chdman").isEmpty()) {
            // CI must run every test, so there a missing chdman is a failure.
            if (qEnvironmentVariableIsSet("CI")) {
                QFAIL("chdman is not on PATH, and CI is set; install it (Debian package "
                      "mame-tools).");
            }
            QSKIP("chdman is not on PATH; install it (Debian package mame-tools) to run the "
                  "end-to-end compression tests.");
        }
    }

    // `kind` is "iso" (an ISO image made by genisoimage) or "cue" (a CUE sheet with one raw
    // MODE2/2352 track); `track` is the track line chdman records for it.
    void compresses_through_the_window_data() {
        // The track texts end in a blank because "SUBTYPE:" is appended directly to them when the
        // output of chdman info is searched.
        QTest::addColumn<QString>("subdir");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("track");
        QTest::newRow("ISO image")
            << QString("images") << QString("iso") << QString("TRACK:1 TYPE:MODE1 ");
        QTest::newRow("CUE sheet with a raw MODE2 track")
            << QString("images") << QString("cue") << QString("TRACK:1 TYPE:MODE2_RAW ");
        // Blanks would split the path if the command were passed as one string, and the "Ü" would
        // be damaged by a wrong encoding of the arguments.
        QTest::newRow("directory with blanks and non-ASCII letters")
            << QStringLiteral("Spiele mit Ümlaut") << QString("iso")
            << QString("TRACK:1 TYPE:MODE1 ");
    }
    void compresses_through_the_window() {
        QFETCH(QString, subdir);
        QFETCH(QString, kind);
        QFETCH(QString, track);
        QTemporaryDir root;
        const QString dir = root.filePath(subdir);
        QVERIFY(QDir().mkpath(dir));

        // What the CHD must give back when extracted: the ISO's bytes, or the raw track.
        QByteArray sectors;
        QString source;
        int frames = 0;
        if (kind == "iso") {
            const QString content = root.filePath("content");
            QVERIFY(QDir().mkpath(content + "/DATA"));
            QVERIFY(write_file(content + "/SYSTEM.CNF", "BOOT = cdrom:\\SLUS_000.01;1\r\n"));
            // Here the pattern is just the content of a file, 40 * 2352 = 94,080 bytes;
            // genisoimage lays it out in sectors of its own.
            QVERIFY(write_file(content + "/DATA/TRACK.DAT", raw_track(40)));
            source = dir + "/game.iso";
            const Finished made = run("genisoimage", {"-quiet", "-o", source, content});
            // A missing genisoimage gives exit code -1 and fails the case; it is not skipped as it
            // is for chdman.
            QVERIFY2(made.exit_code == 0,
                     qPrintable("genisoimage (Debian package genisoimage) is needed to make the "
                                "test image: " +
                                made.output));
            sectors = contents(source);
            // An ISO image holds 2048 bytes per sector, so the division below must leave no
            // remainder for the frame count to be exact.
            QCOMPARE(sectors.size() % 2048, qsizetype{0});
            frames = static_cast<int>(sectors.size() / 2048);
        } else {
            frames = 300;
            // The expected bytes are those of track.bin, not of the sheet that gets selected: 300
            // * 2352 = 705,600 bytes.
            sectors = raw_track(frames);
            QVERIFY(write_file(dir + "/track.bin", sectors));
            source = dir + "/game.cue";
            // The sheet names its track without a directory, so both files must lie side by side.
            // INDEX 01 at zero means no pregap, and all 300 frames belong to the track.
            QVERIFY(write_file(source, "FILE \"track.bin\" BINARY\n"
                                       "  TRACK 01 MODE2/2352\n"
                                       "    INDEX 01 00:00:00\n"));
        }
        const QString output = dir + "/game.chd";

        StandInTools no_stand_ins;
        // Set before the harness is built from these tools, so that the window looks for chdman
        // along the real PATH.
        no_stand_ins.search_path(qEnvironmentVariable("PATH").toStdString());
        AppHarness harness(no_stand_ins);
        BrenvikApp& app = *harness.app;
        const auto& chdman = app.tools_available.path("chdman");
        QVERIFY(chdman.has_value());
        harness.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&harness.root));

        app.dir_var.set(dir);
        app._populate_file_list();
        const QString name = "game." + kind;
        const QList<QTreeWidgetItem*> rows = app.file_tree->findItems(name, Qt::MatchExactly, 0);
        // Checked before front() is used, which must not be called on an empty list.
        QCOMPARE(rows.size(), qsizetype{1});
        QTest::mouseClick(app.file_tree->viewport(), Qt::LeftButton, {},
                          app.file_tree->visualItemRect(rows.front()).center());
        QCOMPARE(app.selected_file, std::optional(source.toStdString()));

        // Lines from start-up and from the selection come before this index, so the checks below
        // see the compression alone.
        const qsizetype log_start = harness.log().size();
        QTest::mouseClick(app.compress_btn, Qt::LeftButton);
        // The scripted dialog answers within the click, so the question and the "Running: " line
        // can be checked without waiting.
        QCOMPARE(harness.dialogs.shown.size(), std::size_t{1});
        QCOMPARE(harness.dialogs.shown[0].text, "Compress " + name + " to CHD?");
        // The log joins the arguments with blanks and adds no quotes, even for the directory with
        // blanks. value() gives an empty string if the line is missing, so the comparison fails
        // cleanly.
        QCOMPARE(harness.log().value(log_start), "Running: " + QString::fromStdString(*chdman) +
                                                     " createcd -i " + source + " -o " + output);

        // The usual QTRY limit of five seconds may be too short for a real compression, hence the
        // explicit one.
        QTRY_COMPARE_WITH_TIMEOUT(app.status_bar->text(), QStringLiteral("Ready"), TOOL_TIMEOUT_MS);
        const QStringList log = harness.log().mid(log_start);
        QVERIFY2(log.last() == "Command completed successfully.", qPrintable(log.join('\n')));
        QVERIFY(app.compress_btn->isEnabled());

        const Finished info = run("chdman", {"info", "-i", output});
        QVERIFY2(info.exit_code == 0, qPrintable(info.output));
        QVERIFY2(info.output.contains("File Version: 5"), qPrintable(info.output));
        // For the CUE row this looks for "TRACK:1 TYPE:MODE2_RAW SUBTYPE:NONE FRAMES:300".
        QVERIFY2(info.output.contains(track + "SUBTYPE:NONE FRAMES:" + QString::number(frames)),
                 qPrintable(info.output));

        // Verification checks the image against its own stored checksums, which says nothing about
        // whether the right source went in; the extraction below settles that.
        const Finished verify = run("chdman", {"verify", "-i", output});
        QVERIFY2(verify.exit_code == 0, qPrintable(verify.output));

        // The sectors come back unchanged: the tool compressed the file that was selected.
        const QString extracted = root.filePath("extracted.bin");
        const Finished extract = run("chdman", {"extractcd", "-i", output, "-o",
                                                root.filePath("extracted.cue"), "-ob", extracted});
        QVERIFY2(extract.exit_code == 0, qPrintable(extract.output));
        QVERIFY(contents(extracted) == sectors);
    }
};

QTEST_MAIN(ChdmanEndToEndTest)
#include "chdman_end_to_end_test.moc"
