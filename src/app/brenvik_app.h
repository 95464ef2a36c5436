#pragma once

#include "app/bound_value.h"
#include "app/command_worker.h"
#include "app/dialogs.h"
#include "app/directory_text.h"
#include "app/text_bridge.h"
#include "app/ui_channel.h"
#include "app/window_builder.h"
#include "process/output_guard.h"
#include "process/output_text.h"
#include "process/tool_time_limit.h"
#include "tools/commands.h"
#include "tools/options.h"
#include "tools/tool_discovery.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class QMainWindow;
class QMenuBar;
class QPushButton;

namespace brenvik {

class SessionEndGuard;

// What the process hands the application: where to look for tools (and the working
// directory, listed first), how tool output is encoded, how long a tool may run and what
// runs it.
struct AppEnvironment {
    DiscoveryContext discovery;
    OutputEncoding encoding;
    std::chrono::milliseconds time_limit = TOOL_TIME_LIMIT;
    ProcessRunner runner = run_tool_process;
    // Where the output reader was looked for and not found: the log says at start that a
    // tool then ends with the program.
    std::optional<std::string> missing_reader = std::nullopt;
};

// The application: the window's widgets, every bound value and every handler. All members
// run on the UI thread, except _log, which any thread may call.
class BrenvikApp : public WindowWidgets {
public:
    // Only a main window is announced to assistive technology as a window.
    BrenvikApp(QMainWindow* root, Dialogs& dialogs, AppEnvironment environment);
    ~BrenvikApp();
    BrenvikApp(const BrenvikApp&) = delete;
    BrenvikApp& operator=(const BrenvikApp&) = delete;

    void _on_quit();
    void _on_credits();
    void _on_changelog();
    void _on_about();

    void _log(const QString& message);

    void _populate_file_list();
    void _on_refresh();
    void _on_browse_dir();
    void _on_file_select();
    static QString _human_size(std::uint64_t bytes);

    void _update_tool_availability();
    void _on_format_change();
    void _on_engine_change();

    void _on_compress();
    std::optional<ArgumentVector> _build_compress_cmd(const CompressRequest& request);

    void _on_bin2iso();
    void _on_command_done();
    // What log-out, shut-down and sleep are asked to wait for.
    const SessionEndGuard& _session_end_guard() const { return *session_end_guard_; }

    QMainWindow* root;
    ToolTable tools_available;
    // Paths are bytes, exactly as the file system names them.
    std::optional<std::string> selected_file;
    // The directory the latest scan that found one opened, where outputs go.
    std::optional<std::string> selected_dir;

    BoundValue<QString> dir_var;
    BoundValue<QString> file_label_var{QStringLiteral("File: Not Set")};
    BoundValue<QString> format_var{text_from_utf8(initial_format())};
    BoundValue<QString> engine_var{text_from_utf8(initial_engine())};
    BoundValue<bool> use_source_name_var{true};
    BoundValue<QString> status_var{QStringLiteral("Ready")};

    QMenuBar* menu_bar = nullptr;

private:
    void _build_menu();
    void _build_ui();
    void _append(const QStringList& messages);
    void _disable_for_run(QPushButton* button);
    void _start_command(ArgumentVector cmd, std::function<void()> done, OutputHold hold = {});
    void _show_dir(const QString& text, std::string bytes);

    Dialogs& dialogs_;
    AppEnvironment environment_;
    std::thread::id ui_thread_;
    std::shared_ptr<UiChannel> channel_;
    // Where other threads' messages go, one sink for all, so that a flood of them goes into
    // the log in few insertions.
    std::shared_ptr<const UiChannel::LineSink> log_sink_;
    OutputGuard output_guard_;
    // Asks log-out, shut-down and sleep to wait while a compression runs.
    std::unique_ptr<SessionEndGuard> session_end_guard_;
    // The name of the selected file, as shown.
    QString selected_name_;
    DirectoryText program_dir_;
    // True while the program itself changes the entry's text.
    bool showing_dir_ = false;
};

} // namespace brenvik
