/*
 * Lets a benchmark drive the real window without a display, and gives it scratch space and memory
 * readings. The application from offscreen_application has to exist before a BenchWindow is built;
 * a CommandWatch then ties the window's status line to the caller's event loop. Failure comes back
 * as a plain value (false, an empty path or 0), so callers test it before going on.
 */
#include "bench_app.h"

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace brenvik::bench {

namespace {

DiscoveryContext confined_discovery(const std::string& tools_dir,
                                    std::optional<std::string> path_env) {
    DiscoveryContext discovery;
    discovery.program_path = (std::filesystem::path(tools_dir) / "brenvik").string();
    discovery.working_dir = tools_dir;
    discovery.path_env = std::move(path_env);
    return discovery;
}

} // namespace

// Every run starts the output reader beside the benchmark, as the program's runs start the
// one beside the program.
BenchWindow::BenchWindow(const std::string& tools_dir, std::optional<std::string> path_env)
    : ScriptedWindow(program_environment(confined_discovery(tools_dir, std::move(path_env)),
                                         OutputEncoding{"UTF-8"})) {}

bool BenchWindow::show() {
    root.show();
    return QTest::qWaitForWindowExposed(&root);
}

CommandWatch::CommandWatch(BrenvikApp& app, QEventLoop& loop, QString started_status) {
    // The callback keeps `this` and a reference to `loop`, so both must still exist whenever the
    // status changes later.
    app.status_var.bind([this, &loop, started_status](const QString& status) {
        if (status == started_status) {
            // A "Ready" that comes before the started text is ignored, so an idle window does not
            // end the wait.
            started_ = true;
        } else if (started_ && status == QStringLiteral("Ready")) {
            finished_ = true;
            loop.quit();
        }
    });
}

std::unique_ptr<PreparedApplication> offscreen_application(int argc, char** argv) {
    // Qt reads this variable while the application is constructed, so it must be set first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    return std::make_unique<PreparedApplication>(argc, argv);
}

ScratchDir::ScratchDir(const std::string& purpose) {
    std::error_code error;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : "/tmp";
    std::string pattern = (base / ("brenvik-bench-" + purpose + "-XXXXXX")).string();
    // mkdtemp replaces the XXXXXX in place, so `pattern` then holds the real path.
    if (mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    } else {
        std::perror("mkdtemp");
    }
}

ScratchDir::~ScratchDir() {
    if (!path_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
}

long status_kib(const std::string& process, const std::string& field) {
    std::ifstream status("/proc/" + process + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon keeps a longer field name from matching; "VmHWM:  10240 kB" gives 10240.
        if (line.rfind(field + ":", 0) == 0) {
            std::istringstream fields(line.substr(field.size() + 1));
            long kib = 0;
            fields >> kib;
            return kib;
        }
    }
    return 0;
}

long peak_resident_kib() {
    return status_kib("self", "VmHWM");
}

} // namespace brenvik::bench
