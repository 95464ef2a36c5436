// The "Compress" button: every refusal with its box, and the vectors the tools receive for
// each format and engine, chosen through the real file list.

#include "app/file_list.h"
#include "app/session_end_guard.h"
#include "support/app_harness.h"
#include "support/test_main.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace brenvik;

namespace {

// Installing all three lets a test tell a wrong choice of tool from a missing one.
const QStringList COMPRESSORS = {"chdman", "ziso", "maxcso"};

QString record_path(const StandInTools& tools, const QString& name) {
    return tools.path(name + ".args");
}

// A stand-in that writes the vector it was started with, each element followed by a NUL,
// then carries out `then`.
void add_recorder(StandInTools& tools, const QString& name, const QStringList& then = {}) {
    tools.add_program(name, QStringList{"args-to=" + record_path(tools, name)} + then);
}

// An empty result means that the tool left no record, which is the case when it was not started.
QStringList recorded(const StandInTools& tools, const QString& name) {
    QFile file(record_path(tools, name));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray bytes = file.readAll();
    // Each element ends in a NUL, so splitting with the last one in place would add an empty
    // element. "a\0b\0" is cut to "a\0b" and gives "a" and "b"; an argument that is really empty
    // is still kept.
    bytes.chop(1);
    QStringList elements;
    for (const QByteArray& element : bytes.split('\0')) {
        elements << QString::fromUtf8(element);
    }
    return elements;
}

// Joins kind, title and text with "|", so the expected boxes can be written as plain strings in
// the test tables.
QString box_text(const ScriptedDialogs::Shown& box) {
    static const std::map<ScriptedDialogs::Kind, QString> kinds = {
        {ScriptedDialogs::Kind::Information, "information"},
        {ScriptedDialogs::Kind::Warning, "warning"},
        {ScriptedDialogs::Kind::Error, "error"},
        {ScriptedDialogs::Kind::Question, "question"},
        {ScriptedDialogs::Kind::DirectoryChooser, "directory chooser"},
    };
    // at() throws for a kind missing from the table, so a new kind must be added above.
    return kinds.at(box.kind) + "|" + box.title + "|" + box.text;
}

// In the order shown, so one comparison checks the number of boxes, their texts and their
// sequence.
QStringList boxes(const AppHarness& harness) {
    QStringList shown;
    for (const auto& box : harness.dialogs.shown) {
        shown << box_text(box);
    }
    return shown;
}

// A path in the form the program shows and hands to its tools.
QString native(const QString& path) {
    // Changes nothing where "/" is the native separator; on Windows it gives backslashes.
    return QDir::toNativeSeparators(path);
}

// The window is shown so that the list has rows on screen to click.
void show(AppHarness& harness) {
    harness.root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&harness.root));
}

// Sets the directory from the program and scans it, without the entry or the Refresh button.
void list(BrenvikApp& app, const QString& dir) {
    app.dir_var.set(dir);
    app._populate_file_list();
}

// Clicks the listed row of `name` the way the user does.
void click_row(BrenvikApp& app, const QString& name) {
    // Looks the row up by its name, so the tests do not depend on the sort order.
    const QList<QTreeWidgetItem*> rows = app.file_tree->findItems(name, Qt::MatchExactly, 0);
    // Must come before front(), which needs a list that is not empty. It also refuses a name
    // listed twice.
    QCOMPARE(rows.size(), qsizetype{1});
    QTest::mouseClick(app.file_tree->viewport(), Qt::LeftButton, {},
                      app.file_tree->visualItemRect(rows.front()).center());
}

} // namespace

class CompressTest : public QObject {
    Q_OBJECT

private slots:
    // Each row presses "Compress" once; `format` and `engine`, when given, are set by the
    // program beforehand, also to states the gating keeps the user from reaching.
    void refusals_data() {
        // The column names must match the QFETCH names in refusals(), as Qt looks them up at run
        // time.
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("answer_yes");
        QTest::addColumn<QStringList>("expected");

        // These follow the form that box_text() builds: kind, title, text.
        const QString confirm_chd = "question|Confirm Compression|Compress game.iso to CHD?";
        const QString confirm_zso = "question|Confirm Compression|Compress game.iso to ZSO?";
        const QString cue_refusal =
            "error|Error|ZSO/CSO compression requires an ISO file, not a CUE sheet.";
        // Named fields for the table; an empty file, format or engine means that the test leaves
        // it alone.
        struct Row {
            const char* name;
            QStringList tools;
            QString file, format, engine;
            bool answer_yes;
            QStringList expected;
        };
        // The expected boxes also fix the order of the checks. A missing file and a CUE sheet for
        // ZSO or CSO are refused before the question, a missing tool or an unknown format after a
        // yes. CSO needs maxcso even with ziso as the engine, and an unknown engine is reported by
        // the format's name.
        const Row rows[] = {
            {"no file selected",
             COMPRESSORS,
             "",
             "",
             "",
             true,
             {"warning|No File Selected|Please select an ISO or CUE file first."}},
            {"CUE sheet to ZSO", COMPRESSORS, "game.cue", "zso", "", true, {cue_refusal}},
            {"CUE sheet to CSO", COMPRESSORS, "game.cue", "cso", "", true, {cue_refusal}},
            {"answered no", COMPRESSORS, "game.iso", "", "", false, {confirm_chd}},
            {"no tools",
             {},
             "game.iso",
             "",
             "",
             true,
             {confirm_chd, "error|Error|chdman not found. Cannot create CHD."}},
            {"ZSO with ziso, ziso missing",
             {"maxcso"},
             "game.iso",
             "zso",
             "ziso",
             true,
             {confirm_zso, "error|Error|ziso not found. Cannot create ZSO."}},
            {"ZSO with maxcso, maxcso missing",
             {"ziso"},
             "game.iso",
             "zso",
             "maxcso",
             true,
             {confirm_zso, "error|Error|maxcso not found. Cannot create ZSO."}},
            {"CSO, maxcso missing",
             {"chdman", "ziso"},
             "game.iso",
             "cso",
             "ziso",
             true,
             {"question|Confirm Compression|Compress game.iso to CSO?",
              "error|Error|maxcso not found. Cannot create CSO."}},
            {"unknown format",
             COMPRESSORS,
             "game.iso",
             "xyz",
             "",
             true,
             {"question|Confirm Compression|Compress game.iso to XYZ?",
              "error|Error|Unknown format: xyz"}},
            {"ZSO with an unknown engine",
             COMPRESSORS,
             "game.iso",
             "zso",
             "pigz",
             true,
             {confirm_zso, "error|Error|Unknown format: zso"}},
        };
        for (const Row& row : rows) {
            QTest::newRow(row.name) << row.tools << row.file << row.format << row.engine
                                    << row.answer_yes << row.expected;
        }
    }
    void refusals() {
        QFETCH(QStringList, tools);
        QFETCH(QString, file);
        QFETCH(QString, format);
        QFETCH(QString, engine);
        QFETCH(bool, answer_yes);
        QFETCH(QStringList, expected);
        StandInTools stand_ins;
        // Just the tools named in the row are installed; leaving one out is how a row makes it
        // missing.
        for (const QString& tool : tools) {
            add_recorder(stand_ins, tool);
        }
        QTemporaryDir images;
        write_file(images.filePath("game.iso"));
        write_file(images.filePath("game.cue"));
        AppHarness harness(stand_ins);
        BrenvikApp& app = *harness.app;
        show(harness);
        list(app, images.path());
        // An empty name leaves the list without a selection, for the "no file selected" row.
        if (!file.isEmpty()) {
            click_row(app, file);
            QCOMPARE(app.selected_file, std::optional(native(images.filePath(file)).toStdString()));
        }
        // Left empty, the format stays as the window starts with it, which the expected question
        // shows to be CHD.
        if (!format.isEmpty()) {
            app.format_var.set(format);
        }
        if (!engine.isEmpty()) {
            app.engine_var.set(engine);
        }
        harness.dialogs.answer_yes = answer_yes;
        // Taken after the click on the row, so its "Selected: " line is already included and a
        // refusal must add nothing.
        const QStringList log_before = harness.log();

        QTest::mouseClick(app.compress_btn, Qt::LeftButton);
        QCOMPARE(boxes(harness), expected);
        // A refusal must not leave the window looking busy: the button stays usable and the status
        // stays at "Ready", in the variable and on screen.
        QVERIFY(app.compress_btn->isEnabled());
        QCOMPARE(app.status_var.get(), QStringLiteral("Ready"));
        QCOMPARE(app.status_bar->text(), QStringLiteral("Ready"));

        // Give a wrongly started tool the time to show up in the log or leave its record.
        QTest::qWait(200);
        QCOMPARE(harness.log(), log_before);
        for (const QString& tool : tools) {
            // A tool that was started would have left its record even if it logged nothing.
            QVERIFY2(!QFile::exists(record_path(stand_ins, tool)), qPrintable(tool));
        }
    }

    // `args` follow the tool's path; SRC and OUT stand for the source and output paths.
    void tool_receives_its_vector_data() {
        // As above, the names must match the QFETCH calls in the test function.
        QTest::addColumn<QString>("subdir");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("keep_name");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("output");

        const QStringList chd = {"createcd", "-i", "SRC", "-o", "OUT"};
        const QStringList ziso = {"-c", "1", "SRC", "OUT"};
        // The two maxcso vectors differ just in "--format=zso", so leaving it out would give the
        // other format.
        const QStringList maxcso_zso = {"--format=zso", "--block=2048", "SRC", "-o", "OUT"};
        const QStringList maxcso_cso = {"--block=2048", "SRC", "-o", "OUT"};
        struct Row {
            QString name, subdir, file, format, engine;
            bool keep_name;
            QString tool;
            QStringList args;
            QString output;
        };
        std::vector<Row> rows;
        // The name and output are left empty here and filled in by the loop below. The engine
        // makes a difference for ZSO alone: CHD goes to chdman and CSO to maxcso with either one.
        const Row pairs[] = {
            {"", "images", "game.v1.iso", "chd", "ziso", true, "chdman", chd, ""},
            {"", "images", "game.v1.iso", "chd", "maxcso", true, "chdman", chd, ""},
            {"", "images", "game.v1.iso", "zso", "ziso", true, "ziso", ziso, ""},
            {"", "images", "game.v1.iso", "zso", "maxcso", true, "maxcso", maxcso_zso, ""},
            {"", "images", "game.v1.iso", "cso", "ziso", true, "maxcso", maxcso_cso, ""},
            {"", "images", "game.v1.iso", "cso", "maxcso", true, "maxcso", maxcso_cso, ""},
        };
        // Copies each pair, because it is changed and stored twice: "zso with ziso" expects
        // game.v1.zso, and its ", NEW name" twin expects NEW.ZSO. Six pairs give twelve rows.
        for (Row row : pairs) {
            row.name = row.format + " with " + row.engine;
            // The last suffix alone is replaced: game.v1.iso becomes game.v1.chd, not game.chd.
            row.output = "game.v1." + row.format;
            rows.push_back(row);
            row.name += ", NEW name";
            row.keep_name = false;
            // The fixed name takes its extension in capitals, unlike a name made from the source.
            row.output = "NEW." + row.format.toUpper();
            rows.push_back(row);
        }
        // Blanks and umlauts in both the directory and the file show whether a path reaches the
        // tool as one argument and in the right encoding.
        const QString blank_dir = QStringLiteral("Spiele mit Ümlaut");
        const QString blank_file = QStringLiteral("Crash Bändicoot (Europe).iso");
        rows.push_back({"CUE sheet to CHD", "images", "Crash.cue", "chd", "ziso", true, "chdman",
                        chd, "Crash.chd"});
        rows.push_back({"blanks and non-ASCII letters, CHD", blank_dir, blank_file, "chd", "ziso",
                        true, "chdman", chd, QStringLiteral("Crash Bändicoot (Europe).chd")});
        rows.push_back({"blanks and non-ASCII letters, ZSO with ziso", blank_dir, blank_file, "zso",
                        "ziso", true, "ziso", ziso,
                        QStringLiteral("Crash Bändicoot (Europe).zso")});
        for (const Row& row : rows) {
            QTest::newRow(qPrintable(row.name))
                << row.subdir << row.file << row.format << row.engine << row.keep_name << row.tool
                << row.args << row.output;
        }
    }
    void tool_receives_its_vector() {
        QFETCH(QString, subdir);
        QFETCH(QString, file);
        QFETCH(QString, format);
        QFETCH(QString, engine);
        QFETCH(bool, keep_name);
        QFETCH(QString, tool);
        QFETCH(QStringList, args);
        QFETCH(QString, output);
        StandInTools stand_ins;
        // Installs the tools the row does not expect as well. If the wrong one ran, the expected
        // one would have no record and the last comparison would fail.
        for (const QString& name : COMPRESSORS) {
            add_recorder(stand_ins, name);
        }
        QTemporaryDir root;
        const QString dir = root.filePath(subdir);
        QVERIFY(QDir().mkpath(dir));
        write_file(dir + "/" + file);
        // A second image, so that the listing does not hold just the file to be chosen.
        write_file(dir + "/other.iso");
        const auto in_dir = [&](const QString& name) { return native(dir + "/" + name); };
        AppHarness harness(stand_ins);
        BrenvikApp& app = *harness.app;
        show(harness);

        list(app, dir);
        click_row(app, file);
        QCOMPARE(app.selected_file, std::optional(in_dir(file).toStdString()));
        // Set directly, as the subject here is the vector and not the format and engine controls.
        app.format_var.set(format);
        app.engine_var.set(engine);
        if (!keep_name) {
            // The box starts out checked, so one click turns the source name off; the next check
            // confirms it.
            QTest::mouseClick(app.use_source_name_check, Qt::LeftButton);
            QVERIFY(!app.use_source_name_var.get());
        }
        // Marks the end of the log after the selection, so the comparisons below see just what the
        // compression adds.
        const qsizetype log_start = harness.log().size();

        // The vector starts with the tool's path as it was found, not with its bare name.
        QStringList expected{stand_ins.found_path(tool)};
        for (const QString& arg : args) {
            // Puts the real paths in for the placeholders. For ZSO with ziso, "-c 1 SRC OUT"
            // becomes "-c", "1", the path of game.v1.iso and the path of game.v1.zso; other
            // arguments pass unchanged.
            expected << (arg == "SRC" ? in_dir(file) : arg == "OUT" ? in_dir(output) : arg);
        }
        QTest::mouseClick(app.compress_btn, Qt::LeftButton);
        QCOMPARE(boxes(harness), QStringList{"question|Confirm Compression|Compress " + file +
                                             " to " + format.toUpper() + "?"});
        // Checked right after the click: the completion arrives through the event loop, which the
        // QTRY_COMPARE below runs.
        QVERIFY(!app.compress_btn->isEnabled());
        QCOMPARE(app.status_bar->text(), QStringLiteral("Compressing..."));
        QCOMPARE(harness.log().mid(log_start), QStringList{"Running: " + expected.join(' ')});

        QTRY_COMPARE(app.status_bar->text(), QStringLiteral("Ready"));
        QVERIFY(app.compress_btn->isEnabled());
        QCOMPARE(harness.log().mid(log_start), (QStringList{"Running: " + expected.join(' '),
                                                            "Command completed successfully."}));
        // The log joins the arguments with blanks and cannot show where one ends. The record keeps
        // them apart, so a path split at its blanks fails here.
        QCOMPARE(recorded(stand_ins, tool), expected);
    }

    // With an empty directory entry the working directory is listed under bare names; a
    // name that begins with "-" must still reach the tool as a path, not as an option.
    void relative_entries_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("output");
        // A harmless name gets no prefix. One that starts with "-" gets "./" in both source and
        // output, since its output name would start with "-" too.
        QTest::newRow("bare name")
            << QString("game.iso") << QString("game.iso") << QString("game.chd");
        QTest::newRow("name like an option")
            << QString("-o.iso") << native("./-o.iso") << native("./-o.chd");
    }
    void relative_entries() {
        QFETCH(QString, file);
        QFETCH(QString, source);
        QFETCH(QString, output);
        StandInTools stand_ins;
        add_recorder(stand_ins, "chdman");
        QTemporaryDir work;
        write_file(work.filePath(file));
        AppHarness harness(stand_ins);
        BrenvikApp& app = *harness.app;
        show(harness);
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        // Restores the directory even when a check returns early. Declared after the temporary
        // directory, it runs before that one is removed, so the process has left the directory by
        // then.
        const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });

        list(app, QString());
        click_row(app, file);
        // The selection keeps the bare name; "./" is added when the vector is built.
        QCOMPARE(app.selected_file, std::optional(file.toStdString()));
        const qsizetype log_start = harness.log().size();
        QTest::mouseClick(app.compress_btn, Qt::LeftButton);
        const QStringList expected = {
            stand_ins.found_path("chdman"), "createcd", "-i", source, "-o", output};
        QTRY_COMPARE(app.status_bar->text(), QStringLiteral("Ready"));
        QCOMPARE(harness.log().mid(log_start), (QStringList{"Running: " + expected.join(' '),
                                                            "Command completed successfully."}));
        QCOMPARE(recorded(stand_ins, "chdman"), expected);
    }

    // While a tool writes an output path, a second compression to that path is refused;
    // one to another path may start beside it, and the path is free again afterwards.
    // A compression hands its runner the output's lock and what to give for holding back the
    // end of the session, which the output reader gives once the program is gone; BIN2ISO,
    // which writes no output of Brenvik's, holds neither.
    void the_runner_is_handed_the_outputs_hold() {
        StandInTools stand_ins;
        // No steps are given, so neither program has a file to wait for.
        stand_ins.add_program("chdman", {});
        stand_ins.add_program("bin2iso", {});
        QTemporaryDir images;
        write_file(images.filePath("game.iso"));
        // One entry for each run: whether a lock came with the hold, and the reason given for
        // holding back the end of the session. Declared before the harness, because the runner
        // writes to it.
        std::vector<std::pair<bool, std::string>> handed;
        // Notes what it was handed and then starts the real process, so the runs end in the usual
        // way.
        AppHarness harness(stand_ins, std::chrono::seconds(60),
                           [&handed](const std::vector<std::string>& cmd,
                                     std::chrono::milliseconds limit, const OutputHold& hold) {
                               handed.emplace_back(hold.lock.end().has_value(),
                                                   hold.session_reason);
                               return run_tool_process(cmd, limit, hold);
                           });
        BrenvikApp& app = *harness.app;
        show(harness);
        list(app, images.path());
        click_row(app, "game.iso");
        QTest::mouseClick(app.compress_btn, Qt::LeftButton);
        // Waits for the compression to end before BIN2ISO starts. That fixes the order of the two
        // entries and keeps two runs from adding to the vector at once.
        QTRY_VERIFY(app.compress_btn->isEnabled());
        QTest::mouseClick(app.bin2iso_btn, Qt::LeftButton);
        QTRY_VERIFY(app.bin2iso_btn->isEnabled());

        const std::string reason =
            "Compressing game.iso to game.chd \u2014 ending now leaves a partial image";
        // The compression comes first, with lock and reason; BIN2ISO has neither.
        QCOMPARE(handed, (std::vector<std::pair<bool, std::string>>{{true, reason}, {false, ""}}));
    }

    void same_output_is_refused_while_it_is_written() {
        StandInTools stand_ins;
        const QString release = stand_ins.path("release");
        // Waits for the test's word, but never longer than 30 seconds.
        add_recorder(stand_ins, "chdman", {"wait-for=" + release});
        stand_ins.add_program("bin2iso", {});
        QTemporaryDir images;
        write_file(images.filePath("game.iso"));
        AppHarness harness(stand_ins);
        BrenvikApp& app = *harness.app;
        show(harness);
        list(app, images.path());
        click_row(app, "game.iso");
        const QString chdman = stand_ins.found_path("chdman");
        const QString source = native(images.filePath("game.iso"));
        const QString done = "Command completed successfully.";
        const QString confirm = "question|Confirm Compression|Compress game.iso to CHD?";
        const auto running = [&](const QString& output) {
            return "Running: " + chdman + " createcd -i " + source + " -o " +
                   native(images.filePath(output));
        };
        // If a check fails and returns early, this still frees the waiting tool. Declared after
        // the harness, it runs before the window is torn down.
        auto release_tool = qScopeGuard([&] { write_file(release); });

        QCOMPARE(app._session_end_guard().reason(), QString());
        QTest::mouseClick(app.compress_btn, Qt::LeftButton);
        QCOMPARE(harness.log().last(), running("game.chd"));
        QVERIFY(!app.compress_btn->isEnabled());
        // Log-out, shut-down and sleep are asked to wait, for the first output, until the
        // last compression ends; BIN2ISO does not end that.
        const QString reason = QStringLiteral(
            "Compressing game.iso to game.chd \u2014 ending now leaves a partial image");
        QCOMPARE(app._session_end_guard().reason(), reason);

        // A BIN2ISO run that ends enables "Compress" while the compression still runs.
        QTest::mouseClick(app.bin2iso_btn, Qt::LeftButton);
        QTRY_VERIFY(app.compress_btn->isEnabled());
        // This one completion is BIN2ISO's; the compression is still waiting for its file.
        QCOMPARE(harness.log().count(done), qsizetype{1});
        QCOMPARE(app.status_bar->text(), QStringLiteral("Ready"));

        const QStringList log_before = harness.log();
        QTest::mouseClick(app.compress_btn, Qt::LeftButton);
        // The question comes first here too, and the refusal follows the yes.
        QCOMPARE(boxes(harness), (QStringList{confirm, "error|Error|Already compressing to:\n" +
                                                           native(images.filePath("game.chd"))}));
        // The refused run logs no "Running: " line and leaves the status alone.
        QCOMPARE(harness.log(), log_before);
        QVERIFY(app.compress_btn->isEnabled());
        QCOMPARE(app.status_bar->text(), QStringLiteral("Ready"));

        // Changes the output to NEW.CHD while the source stays the same, which shows that the
        // output path is what is guarded.
        QTest::mouseClick(app.use_source_name_check, Qt::LeftButton);
        QVERIFY(!app.use_source_name_var.get());
        QTest::mouseClick(app.compress_btn, Qt::LeftButton);
        QCOMPARE(harness.log().mid(log_before.size()), QStringList{running("NEW.CHD")});
        QVERIFY(!app.compress_btn->isEnabled());
        QCOMPARE(app.status_bar->text(), QStringLiteral("Compressing..."));
        // The second compression does not replace the reason, which still names the first output.
        QCOMPARE(app._session_end_guard().reason(), reason);

        write_file(release);
        // The file has been written, so the guard has nothing left to do.
        release_tool.dismiss();
        // One completion from BIN2ISO and two from the compressions.
        QTRY_COMPARE(harness.log().count(done), qsizetype{3});
        QTRY_VERIFY(app.compress_btn->isEnabled());
        QCOMPARE(app.status_bar->text(), QStringLiteral("Ready"));
        // The reason is cleared once the last compression has ended, and the session may end
        // again.
        QCOMPARE(app._session_end_guard().reason(), QString());

        // Back to the source name, and so to game.chd, the path refused above.
        QTest::mouseClick(app.use_source_name_check, Qt::LeftButton);
        harness.dialogs.shown.clear();
        QTest::mouseClick(app.compress_btn, Qt::LeftButton);
        // The question alone, without the error box, shows that the path is free again.
        QCOMPARE(boxes(harness), QStringList{confirm});
        QCOMPARE(harness.log().last(), running("game.chd"));
        // The release file still exists, so this run does not wait. Its completion is awaited so
        // that no tool is running when the window goes.
        QTRY_COMPARE(harness.log().count(done), qsizetype{4});
    }
};

BRENVIK_TEST_MAIN(CompressTest)
#include "compress_test.moc"
