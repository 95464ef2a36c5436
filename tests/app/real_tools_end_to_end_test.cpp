// The whole way from the file list to a compressed image, with the tools that users run:
// Debian's chdman, a current chdman and maxcso, each as the only tool of its kind that the
// search finds. Every image is read back by the tool that wrote it and must give back
// exactly the source's sectors. ziso has no build that a package registry serves, so its
// vector is checked against the stand-in program alone (compress_test).

#include "app/file_list.h"
#include "support/app_harness.h"
#include "support/test_main.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>

using namespace brenvik;

namespace {

constexpr int TOOL_TIMEOUT_MS = 120'000;

struct Finished {
    int exit_code = -1;
    QString output;
};

// Runs a program to its end; both streams together.
Finished run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(TOOL_TIMEOUT_MS) || process.exitStatus() != QProcess::NormalExit) {
        return {-1, process.errorString()};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A data track of `sectors` raw 2352-byte sectors whose bytes differ from sector to sector.
QByteArray raw_track(int sectors) {
    QByteArray bytes(qsizetype{sectors} * 2352, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 2352) % 251);
    }
    return bytes;
}

// Where scripts/fetch-real-tools keeps the tools it fetched, one folder each.
QString fetched_tools() {
    const QString chosen = qEnvironmentVariable("BRENVIK_REAL_TOOLS");
    if (!chosen.isEmpty()) {
        return chosen;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/brenvik/real-tools");
}

// The folder that holds the tool a row names, and where it comes from.
struct ToolSource {
    QString folder;
    QString origin;
};

ToolSource tool_source(const QString& which) {
    if (which == "Debian chdman") {
        return {QStringLiteral("/usr/bin"), QStringLiteral("Debian package mame-tools")};
    }
    const QString tool = which.section(' ', 0, 0);
    return {fetched_tools() + '/' + tool, QStringLiteral("scripts/fetch-real-tools")};
}

} // namespace

class RealToolsEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    // `which` is the tool and where it comes from; `kind` is "iso" (an ISO image made by
    // genisoimage) or "cue" (a CUE sheet with one raw MODE2/2352 track).
    void compresses_and_reads_back_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("keep_name");
        const QList<std::tuple<QString, QString, QString>> cases{
            {"Debian chdman", "chd", "iso"}, {"Debian chdman", "chd", "cue"},
            {"chdman 0.289", "chd", "iso"},  {"chdman 0.289", "chd", "cue"},
            {"maxcso 1.13.0", "zso", "iso"}, {"maxcso 1.13.0", "cso", "iso"},
        };
        for (const auto& [which, format, kind] : cases) {
            for (const bool keep_name : {true, false}) {
                const QString row = which + ", " + kind + " to " + format +
                                    (keep_name ? ", source name" : ", NEW name");
                QTest::newRow(qPrintable(row)) << which << format << kind << keep_name;
            }
        }
    }
    void compresses_and_reads_back() {
        QFETCH(QString, which);
        QFETCH(QString, format);
        QFETCH(QString, kind);
        QFETCH(bool, keep_name);
        const QString tool = which.contains("maxcso") ? "maxcso" : "chdman";
        const ToolSource source_of_tool = tool_source(which);
        const QString program = QStandardPaths::findExecutable(tool, {source_of_tool.folder});
        if (program.isEmpty()) {
            // CI must run every test, so there a missing tool is a failure.
            const QString missing = which + " is not in " + source_of_tool.folder +
                                    "; it comes from " + source_of_tool.origin;
            if (qEnvironmentVariableIsSet("CI")) {
                QFAIL(qPrintable(missing + ", and CI is set."));
            }
            QSKIP(qPrintable(missing + "."));
        }

        QTemporaryDir root;
        const QString dir = root.filePath(QStringLiteral("Spiele ä [EU]"));
        QVERIFY(QDir().mkpath(dir));
        if (kind == "iso") {
            const QString content = root.filePath("content");
            QVERIFY(QDir().mkpath(content + "/DATA"));
            QVERIFY(write_bytes(content + "/SYSTEM.CNF", "BOOT = cdrom:\\SLUS_000.01;1\r\n"));
            QVERIFY(write_bytes(content + "/DATA/TRACK.DAT", raw_track(40)));
            const Finished made = run("genisoimage", {"-quiet", "-o", dir + "/game.iso", content});
            QVERIFY2(made.exit_code == 0,
                     qPrintable("genisoimage (Debian package genisoimage) is needed to make the "
                                "test image: " +
                                made.output));
        } else {
            QVERIFY(write_bytes(dir + "/track.bin", raw_track(300)));
            QVERIFY(write_bytes(dir + "/game.cue", "FILE \"track.bin\" BINARY\n"
                                                   "  TRACK 01 MODE2/2352\n"
                                                   "    INDEX 01 00:00:00\n"));
        }
        const QString source = dir + "/game." + kind;
        // What the image must give back when read: the ISO's bytes, or the raw track.
        const QByteArray sectors = contents(kind == "iso" ? source : dir + "/track.bin");
        QVERIFY(!sectors.isEmpty());
        const QString output =
            dir + '/' + (keep_name ? "game." + format : "NEW." + format.toUpper());

        StandInTools search_only_there;
        search_only_there.search_path(source_of_tool.folder.toStdString());
        AppHarness harness(search_only_there);
        BrenvikApp& app = *harness.app;
        QCOMPARE(app.tools_available.path(tool.toStdString()),
                 std::optional(program.toStdString()));
        harness.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&harness.root));

        app.dir_var.set(dir);
        app._populate_file_list();
        const QString name = "game." + kind;
        const QList<QTreeWidgetItem*> rows = app.file_tree->findItems(name, Qt::MatchExactly, 0);
        QCOMPARE(rows.size(), qsizetype{1});
        QTest::mouseClick(app.file_tree->viewport(), Qt::LeftButton, {},
                          app.file_tree->visualItemRect(rows.front()).center());
        QCOMPARE(app.selected_file, std::optional(source.toStdString()));
        // Without ziso, maxcso is the only engine: a click on ZSO leaves it chosen.
        QTest::mouseClick(app.fmt_buttons.at(format), Qt::LeftButton);
        QCOMPARE(app.format_var.get(), format);
        if (format == "zso") {
            QCOMPARE(app.engine_var.get(), QStringLiteral("maxcso"));
        }
        if (!keep_name) {
            QTest::mouseClick(app.use_source_name_check, Qt::LeftButton);
            QVERIFY(!app.use_source_name_var.get());
        }

        const qsizetype log_start = harness.log().size();
        QTest::mouseClick(app.compress_btn, Qt::LeftButton);
        QCOMPARE(harness.dialogs.shown.size(), std::size_t{1});
        QCOMPARE(harness.dialogs.shown[0].text,
                 "Compress " + name + " to " + format.toUpper() + "?");
        const QStringList arguments =
            format == "chd"   ? QStringList{"createcd", "-i", source, "-o", output}
            : format == "zso" ? QStringList{"--format=zso", "--block=2048", source, "-o", output}
                              : QStringList{"--block=2048", source, "-o", output};
        QCOMPARE(harness.log().value(log_start), "Running: " + program + ' ' + arguments.join(' '));

        QTRY_COMPARE_WITH_TIMEOUT(app.status_bar->text(), QStringLiteral("Ready"), TOOL_TIMEOUT_MS);
        const QStringList log = harness.log().mid(log_start);
        QVERIFY2(log.last() == "Command completed successfully.", qPrintable(log.join('\n')));
        QVERIFY(app.compress_btn->isEnabled());

        // Read back by the tool that wrote it: the sectors come back unchanged, so the tool
        // compressed the file that was selected, in the format that was asked for.
        const QString read_back = root.filePath("read-back.bin");
        if (format == "chd") {
            const Finished verify = run(program, {"verify", "-i", output});
            QVERIFY2(verify.exit_code == 0, qPrintable(verify.output));
            const Finished extract =
                run(program, {"extractcd", "-i", output, "-o", root.filePath("read-back.cue"),
                              "-ob", read_back, "-f"});
            QVERIFY2(extract.exit_code == 0, qPrintable(extract.output));
            QCOMPARE(contents(output).left(8), QByteArray("MComprHD"));
        } else {
            const Finished decompress = run(program, {"--decompress", output, "-o", read_back});
            QVERIFY2(decompress.exit_code == 0, qPrintable(decompress.output));
            QCOMPARE(contents(output).left(4),
                     format == "zso" ? QByteArray("ZISO") : QByteArray("CISO"));
        }
        QVERIFY(contents(read_back) == sectors);
    }
};

BRENVIK_TEST_MAIN(RealToolsEndToEndTest)
#include "real_tools_end_to_end_test.moc"
