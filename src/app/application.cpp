#include "app/application.h"

#include "app/app_info.h"
#include "app/brenvik_app.h"
#include "app/dialogs.h"
#include "app/large_blocks.h"
#include "app/quit_signals.h"
#include "app/session_bus.h"
#include "app/tool_runner.h"
#include "app/window_setup.h"
#include "base/path_form.h"
#include "base/standard_streams.h"
#include "process/output_handover.h"
#include "process/process_runner.h"
#include "tools/file_probe.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QMainWindow>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace brenvik {

namespace {

// The output reader lies beside the program's own file, which Qt finds on every system
// (not only through Linux's /proc/self/exe).
std::string reader_beside_program() {
    return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString() + '/' +
           std::string(OUTPUT_READER_NAME);
}

} // namespace

int run_application(int argc, char** argv, const StartHooks& hooks) {
    open_standard_streams();
    map_large_blocks_apart();
    // Before any thread exists, so that no thread starts a tool under what a launcher set.
    prepare_process_for_tools();

    // Tool output is decoded in the locale's encoding, which must be read before Qt starts:
    // Qt 6.5 and later switch a non-UTF-8 LC_CTYPE to UTF-8 while creating the application.
    std::setlocale(LC_ALL, "");
    const OutputEncoding encoding = current_output_encoding();
    const std::string program_path = file_probe::program_path(argc > 0 ? argv[0] : nullptr);

    // The program takes no options, and Qt's own (-reverse, -qwindowgeometry, -style) would
    // change the window, so Qt sees the program's name alone. Qt keeps pointers into this
    // vector for as long as the application lives.
    char fallback_name[] = "brenvik";
    char* qt_argv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : fallback_name, nullptr};
    int qt_argc = 1;
    QApplication application(qt_argc, qt_argv);
    // Lets the desktop match the window with its launcher entry and icon.
    QGuiApplication::setDesktopFileName(APP_ID);
    // Reading the font database (on Linux fontconfig's configuration, then every installed
    // font) is the largest single part of the start-up, and nothing needs it before the
    // window's first text, so it is read beside the set-up that comes before and beside the
    // connection to the session bus. Qt's font database is thread-safe: a first user on the
    // UI thread waits for the reading to end.
    const std::jthread font_database([] { static_cast<void>(QFontDatabase::families()); });
    const std::jthread session_bus = connect_session_bus_beside();

    QMainWindow root;
    root.setMinimumSize(650, 420);
    apply_preferred_style(application);

    QtDialogs dialogs(&root);
    AppEnvironment environment{current_discovery_context(program_path), encoding};
    // A program copied without its reader still runs tools, but they end with it.
    const std::string reader = normal_path(reader_beside_program());
    if (file_probe::is_executable_file(reader)) {
        environment.runner = tool_runner_with_reader(reader);
    } else {
        environment.missing_reader = reader;
    }
    BrenvikApp app(&root, hooks.dialogs != nullptr ? *hooks.dialogs : dialogs,
                   std::move(environment));
    root.show();
    app._populate_file_list();
    if (hooks.started) {
        hooks.started(app);
    }
    const QuitSignals quit_signals(&root, [&app] { app._on_quit(); });
    const int status = QApplication::exec();
    quit_signals.end_as_signalled();
    return status;
}

} // namespace brenvik
