#pragma once

#include "app/status_line.h"
#include "process/tool_runner.h"
#include "scripted_window.h"

#include <QTemporaryDir>
#include <chrono>
#include <optional>
#include <string>

namespace brenvik {

// Makes the file `path` holding `size` zero bytes.
void write_file(const QString& path, qint64 size = 0);

// A temporary directory with stand-in tools next to a fake program path, so the tool search
// finds exactly the tools a test asks for.
class StandInTools {
public:
    StandInTools();
    // Writes an executable script for the tool `name` with `body` after the #! line (on
    // Windows, which starts no scripts, a file that is found as the tool but cannot start).
    void add(const QString& name, const QString& body = QStringLiteral("exit 0"));
    // Puts the stand-in program (tests/standins) in as the tool `name`, on every platform,
    // told to carry out `actions` whatever arguments it is started with.
    void add_program(const QString& name, const QStringList& actions);
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString dir() const { return dir_.path(); }
    // The path the tool search reports for the stand-in `name`: next to the program,
    // whose directory is taken with symbolic links resolved, in the system's own form.
    QString found_path(const QString& name) const;
    // Lets the search go on along this PATH, after the program's and the working directory.
    void search_path(std::string path_env) { path_env_ = std::move(path_env); }
    DiscoveryContext context() const;

private:
    QTemporaryDir dir_;
    std::optional<std::string> path_env_;
};

// Lists `dir` in the window and selects the row named `name`, as a click on it does.
void select_row(BrenvikApp& app, const QString& dir, const QString& name);

// The program's window with scripted boxes, finding the stand-in tools, reading their output
// as UTF-8 and running them as the test says.
class AppHarness : public ScriptedWindow {
public:
    explicit AppHarness(const StandInTools& tools,
                        std::chrono::milliseconds time_limit = std::chrono::seconds(60),
                        ProcessRunner runner = run_tool_process,
                        QSize minimum = MAIN_WINDOW_MINIMUM);
    AppHarness(const StandInTools& tools, QSize minimum);

    // The log's lines.
    QStringList log() const;
};

} // namespace brenvik
