#include "app/application.h"

#include "app/app_info.h"
#include "app/app_window.h"
#include "app/quit_signals.h"
#include "app/widget_style.h"
#include "base/native_path.h"
#include "base/path_form.h"
#include "base/standard_streams.h"
#include "process/output_handover.h"
#include "process/process_runner.h"
#include "process/process_spawn.h"
#include "process/tool_runner.h"
#include "tools/file_probe.h"

#include <clocale>
#include <string>
#include <utility>
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace brenvik {

namespace {

// The log's document keeps its text and its blocks in arrays that double as tool output
// grows them. glibc serves a block below its mapping threshold, which it raises up to 32 MiB
// as large blocks are freed, from the heap, where growing the block copies it into fresh
// pages: with a million lines of output the UI thread stopped for 60-220 ms while one of them
// doubled. A block mapped on its own grows by moving its pages, at any size. Growing a block
// below 1 MiB copies a few milliseconds' worth at most, and smaller blocks come and go often
// enough that the heap should keep serving them. A fixed threshold also ends glibc's raising
// of it; glibc refuses only a threshold above 32 MiB, so this cannot fail. Other C libraries
// take no such setting.
void map_large_blocks_apart() {
#ifdef M_MMAP_THRESHOLD
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

} // namespace

// The system's own name for the program's file, which keeps every character on Windows and
// every byte elsewhere; Qt's path, where the system gives none (macOS, whose names are UTF-8).
std::string output_reader_beside_program() {
    const std::string program =
        own_program_file().value_or(QCoreApplication::applicationFilePath().toStdString());
    return join_path(split_last_component(program, native_path_style()).dir, OUTPUT_READER_NAME);
}

PreparedApplication::PreparedApplication(int argc, char** argv) {
    open_standard_streams();
    map_large_blocks_apart();
    // Before any thread exists, so that no thread starts a tool under what a launcher set.
    prepare_process_for_tools();

    // Tool output is decoded in the locale's encoding, which must be read before Qt starts:
    // Qt 6.5 and later switch a non-UTF-8 LC_CTYPE to UTF-8 while creating the application.
    std::setlocale(LC_ALL, "");
    encoding_ = current_output_encoding();
    program_path_ = file_probe::program_path(argc > 0 ? argv[0] : nullptr);

    // The program takes no options, and Qt's own (-reverse, -qwindowgeometry, -style) would
    // change the window.
    qt_argv_[0] = argc > 0 && argv[0] != nullptr ? argv[0] : fallback_name_;
    application_ = std::make_unique<QApplication>(qt_argc_, qt_argv_);
    // Lets the desktop match the window with its launcher entry and icon.
    QGuiApplication::setDesktopFileName(APP_ID);
    apply_preferred_style(*application_);
}

PreparedApplication::~PreparedApplication() = default;

AppEnvironment program_environment(DiscoveryContext discovery, OutputEncoding encoding) {
    AppEnvironment environment{std::move(discovery), std::move(encoding)};
    const std::string reader = output_reader_beside_program();
    if (file_probe::is_executable_file(reader)) {
        environment.runner = tool_runner_with_reader(reader);
    } else {
        environment.missing_reader = reader;
    }
    return environment;
}

int run_application(int argc, char** argv, const StartHooks& hooks) {
    const PreparedApplication prepared(argc, argv);

    AppWindow window(program_environment(current_discovery_context(prepared.program_path()),
                                         prepared.encoding()),
                     hooks.dialogs);
    BrenvikApp& app = *window.app;
    window.root.show();
    app._populate_file_list();
    if (hooks.started) {
        hooks.started(app);
    }
    const QuitSignals quit_signals(&window.root, [&app] { app._on_quit(); });
    const int status = QApplication::exec();
    quit_signals.end_as_signalled();
    return status;
}

} // namespace brenvik
