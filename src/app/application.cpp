#include "app/application.h"

#include "app/app_info.h"
#include "app/brenvik_app.h"
#include "app/dialogs.h"
#include "app/large_blocks.h"
#include "app/quit_signals.h"
#include "app/session_bus.h"
#include "app/window_setup.h"
#include "base/standard_streams.h"
#include "tools/file_probe.h"
#include "tools/output_handover.h"
#include "tools/process_runner.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMainWindow>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace brenvik {

namespace {

// The window is gone, so the terminal (if any) is the only place left to say it.
void hand_over_or_say_why() {
    try {
        if (const auto failure = hand_over_running_output()) {
            std::fprintf(stderr, "brenvik: running tools may fail once this program ends: %s\n",
                         failure->c_str());
        }
    } catch (...) {
        std::fprintf(stderr, "brenvik: running tools may fail once this program ends: %s\n",
                     current_exception_text().c_str());
    }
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
    BrenvikApp app(&root, hooks.dialogs != nullptr ? *hooks.dialogs : dialogs,
                   std::move(environment));
    root.show();
    app._populate_file_list();
    if (hooks.started) {
        hooks.started(app);
    }
    const QuitSignals quit_signals(&root, [&app] { app._on_quit(); });
    // Qt ends the program with exit() when the display connection breaks (the X server died
    // at log-out); the tools' output is handed over then too.
    std::atexit(hand_over_or_say_why);
    const int status = QApplication::exec();
    hand_over_or_say_why();
    quit_signals.end_as_signalled();
    return status;
}

} // namespace brenvik
