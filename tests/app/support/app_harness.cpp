#include "app_harness.h"

#include "app/file_list.h"
#include "app/log_view.h"
#include "tools/tool_names.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTreeWidgetItem>
#include <utility>

namespace brenvik {

void write_file(const QString& path, qint64 size) {
    QFile file(path);
    // Opening with WriteOnly empties an existing file, so resize() then fills the whole size with
    // zeros.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QVERIFY2(file.resize(size), qPrintable(path));
}

void select_row(BrenvikApp& app, const QString& dir, const QString& name) {
    app.dir_var.set(dir);
    app._populate_file_list();
    const QList<QTreeWidgetItem*> rows = app.file_tree->findItems(name, Qt::MatchExactly, 0);
    // Guards rows.front() against an empty list and rejects duplicate names. By default a failed
    // check returns from this function only, and the calling test runs on.
    QCOMPARE(rows.size(), qsizetype{1});
    app.file_tree->setCurrentItem(rows.front());
    QVERIFY(app.selected_file.has_value());
}

namespace {
// The file the tool search looks for: the name with ".exe" on Windows.
QString tool_file(const QString& name) {
    return QString::fromStdString(_tool_name(name.toStdString()));
}
} // namespace

StandInTools::StandInTools() {
    QFile program(dir_.filePath(QStringLiteral("brenvik")));
    program.open(QIODevice::WriteOnly);
}

void StandInTools::add(const QString& name, const QString& body) {
    QFile script(path(tool_file(name)));
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\n");
    script.write(body.toUtf8());
    script.write("\n");
    script.close();
    // A newly created file has no execute permission, which Unix needs to start the script.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                          QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

void StandInTools::add_program(const QString& name, const QStringList& actions) {
    const QString tool = path(tool_file(name));
    QFile::remove(tool);
    QVERIFY(QFile::copy(QDir(QCoreApplication::applicationDirPath())
                            .filePath(QStringLiteral(BRENVIK_STANDIN_FILE_NAME)),
                        tool));
    // The suffix follows the full file name: on Windows "abc" gives "abc.exe.actions".
    QFile listed(tool + QStringLiteral(".actions"));
    QVERIFY(listed.open(QIODevice::WriteOnly));
    for (const QString& action : actions) {
        listed.write(action.toUtf8() + '\n');
    }
}

QString StandInTools::found_path(const QString& name) const {
    // Only the directory is resolved, since canonicalFilePath() returns an empty string for a
    // missing file; the tool itself need not exist.
    return QDir::toNativeSeparators(
        QDir(QFileInfo(dir_.path()).canonicalFilePath()).filePath(tool_file(name)));
}

DiscoveryContext StandInTools::context() const {
    DiscoveryContext context;
    context.program_path = dir_.filePath(QStringLiteral("brenvik")).toStdString();
    context.working_dir = QDir::currentPath().toStdString();
    context.path_env = path_env_;
    return context;
}

AppHarness::AppHarness(const StandInTools& tools, std::chrono::milliseconds time_limit,
                       ProcessRunner runner, QSize minimum)
    : ScriptedWindow(
          AppEnvironment{tools.context(), OutputEncoding{"UTF-8"}, time_limit, std::move(runner)},
          minimum) {}

AppHarness::AppHarness(const StandInTools& tools, QSize minimum)
    : AppHarness(tools, std::chrono::seconds(60), run_tool_process, minimum) {}

QStringList AppHarness::log() const {
    return app->log_text->lines();
}

} // namespace brenvik
