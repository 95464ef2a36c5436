/*
 * Ties the window's widgets to the folder scan, the choice of tool and the runs of the tools.
 * Construction finds the tools, builds the menu and the widgets, then sets both to what the tools
 * allow; the first scan is left to the caller. A scan drops the selection, a selected row sets the
 * file to compress, and a compression passes a refusal check, an output claim, a question and the
 * building of its command before it starts. A run reports back through the channel: its lines go
 * to the log, and its end undoes what its start registered.
 */
#include "app/brenvik_app.h"

#include "app/app_info.h"
#include "app/centring.h"
#include "app/file_list.h"
#include "app/log_view.h"
#include "app/session_end_guard.h"
#include "app/status_line.h"
#include "app/text_bridge.h"
#include "app/window_builder.h"
#include "app/window_icon.h"
#include "browser/file_scan.h"
#include "browser/name_order.h"
#include "tools/tool_names.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <utility>
#include <variant>

namespace brenvik {

namespace {

// Widgets and bound values hold their keys as QString, the rules for tools and formats as UTF-8
// bytes; this is the step from the first to the second.
std::string key_bytes(const QString& key) {
    return key.toStdString();
}

// Each button of a group is enabled exactly when its key is among the keys offered.
void offer_buttons(const std::map<QString, QRadioButton*>& buttons,
                   const std::vector<std::string>& offered) {
    for (const auto& [key, button] : buttons) {
        button->setEnabled(std::ranges::find(offered, key_bytes(key)) != offered.end());
    }
}

} // namespace

// Members are initialised in the order the class declares them, not in the order written here.
// dir_var reads the parameter `environment`, so it must stay declared before environment_, which
// moves from it; program_dir_ reads environment_ and dir_var, so it must stay after both.
BrenvikApp::BrenvikApp(QMainWindow* root_window, Dialogs& dialogs, AppEnvironment environment)
    : root(root_window), dir_var(text_from_utf8(environment.discovery.working_dir)),
      dialogs_(dialogs), environment_(std::move(environment)),
      ui_thread_(std::this_thread::get_id()), channel_(UiChannel::create(root_window)),
      log_sink_(std::make_shared<const UiChannel::LineSink>(
          [this](const QStringList& messages) { _append(messages); })),
      program_dir_(dir_var.get(), environment_.discovery.working_dir) {
    root->setWindowTitle(window_title());
    root->setWindowIcon(window_icon());
    tools_available = discover_tools(environment_.discovery);
    selected_file.reset();
    selected_dir.reset();
    _build_menu();
    _build_ui();
    // Needs both the tools found above and the widgets from _build_ui: it enables buttons, sets
    // the bound values and writes to the log.
    _update_tool_availability();
    centre_on_primary_screen(*root);
    session_end_guard_ = std::make_unique<SessionEndGuard>(*root);
}

BrenvikApp::~BrenvikApp() {
    // The callbacks given to the channel hold a bare `this`, so it is closed in the destructor's
    // body, while the members they use still exist.
    channel_->close();
}

void BrenvikApp::_build_menu() {
    const WindowMenu menu = build_menu(*root);
    // _build_ui passes this bar to build_window, so the menu has to be built first.
    menu_bar = menu.bar;
    QObject::connect(menu.quit, &QAction::triggered, root, [this] { _on_quit(); });
    QObject::connect(menu.credits, &QAction::triggered, root, [this] { _on_credits(); });
    QObject::connect(menu.changelog, &QAction::triggered, root, [this] { _on_changelog(); });
    QObject::connect(menu.about, &QAction::triggered, root, [this] { _on_about(); });
}

void BrenvikApp::_build_ui() {
    // Assigns only the WindowWidgets part of this object, which fills in the widget pointers that
    // the bindings and connections below use.
    static_cast<WindowWidgets&>(*this) = build_window(*root, *menu_bar);

    bind_radio_group(root, format_var, fmt_buttons, [this] { _on_format_change(); });
    bind_radio_group(root, engine_var, engine_buttons, [this] { _on_engine_change(); });

    dir_var.bind([this](const QString& text) {
        // Text the user edits comes back here through dir_var. Setting it again would move the
        // cursor to the end and clear the undo history in the middle of typing, so a field that
        // already shows the text is left alone.
        if (dir_entry->text() != text) {
            // setText sends textChanged before it returns. The flag keeps the handler below from
            // writing the field's text back over the value being shown; the two can differ, as a
            // line edit cuts text at its maximum length.
            showing_dir_ = true;
            dir_entry->setText(text);
            showing_dir_ = false;
        }
    });
    // Typing is not the only way the text changes: assistive technology (voice control, a
    // screen reader's edit mode) edits it too, and sends no textEdited.
    QObject::connect(dir_entry, &QLineEdit::textChanged, root, [this](const QString& text) {
        // An edit only updates dir_var; the folder is not scanned until _populate_file_list next
        // runs, as after a click on the refresh button.
        if (!showing_dir_) {
            dir_var.set(text);
        }
    });
    file_label_var.bind([this](const QString& text) { file_label->setText(text); });
    status_var.bind([this](const QString& text) { status_bar->setText(text); });
    // setChecked may send toggled but not clicked, so showing the value does not set it a second
    // time.
    use_source_name_var.bind([this](bool on) { use_source_name_check->setChecked(on); });
    QObject::connect(use_source_name_check, &QCheckBox::clicked, root,
                     [this](bool on) { use_source_name_var.set(on); });

    QObject::connect(browse_btn, &QPushButton::clicked, root, [this] { _on_browse_dir(); });
    QObject::connect(refresh_btn, &QPushButton::clicked, root, [this] { _on_refresh(); });
    QObject::connect(compress_btn, &QPushButton::clicked, root, [this] { _on_compress(); });
    QObject::connect(bin2iso_btn, &QPushButton::clicked, root, [this] { _on_bin2iso(); });
    QObject::connect(quit_btn, &QPushButton::clicked, root, [this] { _on_quit(); });

    // A selection change covers arrow keys and clicks on another row; a click on the row
    // that is already selected changes nothing, yet it selects that file again.
    QObject::connect(file_tree, &QTreeWidget::itemSelectionChanged, root,
                     [this] { _on_file_select(); });
    // Without the comparison, a press on a new row would run _on_file_select twice, once for the
    // selection change and once for the press, and log the file twice.
    QObject::connect(file_tree, &QTreeWidget::itemPressed, root, [this](QTreeWidgetItem* item) {
        if (item != nullptr && item == file_tree->last_selected_on_press()) {
            _on_file_select();
        }
    });
}

void BrenvikApp::_on_quit() {
    root->close();
}

void BrenvikApp::_on_credits() {
    dialogs_.information(QStringLiteral("Credits"), credits_text());
}

void BrenvikApp::_on_changelog() {
    dialogs_.information(QStringLiteral("Changelog"), changelog_text());
}

void BrenvikApp::_on_about() {
    dialogs_.information(QStringLiteral("About"), about_text());
}

void BrenvikApp::_log(const QString& message) {
    // Widgets may be touched only on the UI thread, taken to be the one that constructed this
    // object. A message from there is appended at once; one from another thread is posted to the
    // channel with log_sink_, which calls _append.
    if (std::this_thread::get_id() == ui_thread_) {
        _append({message});
        return;
    }
    channel_->post_lines(log_sink_, {message});
}

void BrenvikApp::_append(const QStringList& messages) {
    log_text->append_lines(messages);
}

QString BrenvikApp::_human_size(std::uint64_t bytes) {
    return QString::fromStdString(human_size(bytes));
}

// The selection goes before the scan starts, so a failed scan leaves an empty list, "File: Not
// Set" and no file that could be compressed.
void BrenvikApp::_populate_file_list() {
    file_tree->clear();
    selected_file.reset();
    selected_name_.clear();
    file_label_var.set(QStringLiteral("File: Not Set"));

    const std::string dir_text = program_dir_.bytes_for(dir_var.get());
    const ScanResult result = scan_directory(dir_text, name_order);
    // The directory the scan opened, not the text: on Windows the two differ when the text
    // ends in blanks or dots, and the output belongs beside the listed files.
    if (std::optional<std::string> dir = selected_directory(result)) {
        // When the scan names no directory, the earlier one stays; it does no harm, since
        // selected_file is already reset and _on_compress stops without a file.
        selected_dir = std::move(*dir);
    }
    if (const auto* failure = std::get_if<ScanFailure>(&result)) {
        dialogs_.error(text_from_utf8(scan_failure_message(*failure)));
        return;
    }
    file_tree->add_rows(std::get<ScanListing>(result).rows);
}

void BrenvikApp::_on_refresh() {
    _populate_file_list();
}

void BrenvikApp::_on_browse_dir() {
    const auto chosen = dialogs_.choose_directory(
        QStringLiteral("Select Directory with ISO/CUE files"), dir_var.get());
    if (!chosen) {
        return;
    }
    _show_dir(*chosen, utf8_from_text(*chosen));
    _populate_file_list();
}

void BrenvikApp::_show_dir(const QString& text, std::string bytes) {
    // The directory's bytes are kept beside its text, and the next scan asks program_dir_ for them
    // instead of converting the field's text itself.
    program_dir_ = DirectoryText(text, std::move(bytes));
    dir_var.set(text);
}

void BrenvikApp::_on_file_select() {
    const QList<QTreeWidgetItem*> chosen = file_tree->selectedItems();
    // An empty selection keeps the previous file, so the label and selected_file still agree.
    if (chosen.isEmpty()) {
        return;
    }
    // The row carries the file's id as bytes, apart from the text in its column. The id goes into
    // the compression request; the column text serves the label, the question and the session-end
    // reason.
    const QByteArray id = chosen.front()->data(0, FileList::ID_ROLE).toByteArray();
    selected_file = id.toStdString();
    selected_name_ = chosen.front()->text(0);
    file_label_var.set(QStringLiteral("File: ") + selected_name_);
    _log(QStringLiteral("Selected: ") + text_from_utf8(*selected_file));
}

void BrenvikApp::_update_tool_availability() {
    const EnabledControls enabled = enabled_controls(tools_available);
    offer_buttons(fmt_buttons, enabled.formats);
    offer_buttons(engine_buttons, enabled.engines);
    bin2iso_btn->setEnabled(enabled.bin2iso);

    // Setting a bound value runs no click command, so neither choice adjusts the other here and
    // each gets its own preselection. Without one, the value stays as it was.
    if (const auto format = preselected_format(tools_available)) {
        format_var.set(QString::fromStdString(*format));
    }
    if (const auto engine = preselected_engine(tools_available)) {
        engine_var.set(QString::fromStdString(*engine));
    }
    for (const std::string& line : detection_report(tools_available)) {
        _log(text_from_utf8(line));
    }
    if (environment_.missing_reader) {
        _log(QStringLiteral("Warning: ") + text_from_utf8(*environment_.missing_reader) +
             QStringLiteral(" is missing; a tool still running when Brenvik ends will not "
                            "finish its work."));
    }
}

void BrenvikApp::_on_format_change() {
    // A click has already set format_var. Setting engine_var from here does not run
    // _on_engine_change, so the two handlers cannot set each other off in a loop.
    if (const auto engine = engine_after_format_click(key_bytes(format_var.get()))) {
        engine_var.set(QString::fromStdString(*engine));
    }
}

void BrenvikApp::_on_engine_change() {
    if (const auto format =
            format_after_engine_click(key_bytes(engine_var.get()), key_bytes(format_var.get()))) {
        format_var.set(QString::fromStdString(*format));
    }
}

void BrenvikApp::_on_compress() {
    if (!selected_file) {
        dialogs_.warning(QStringLiteral("No File Selected"),
                         QStringLiteral("Please select an ISO or CUE file first."));
        return;
    }
    const QString fmt = format_var.get();
    // This one request serves the refusal check, the output path and the command, so the file that
    // is claimed is the file the command is built for.
    const CompressRequest request =
        compress_request(*selected_file, selected_dir, key_bytes(fmt), key_bytes(engine_var.get()),
                         use_source_name_var.get());
    if (const auto refusal = source_refusal(request)) {
        dialogs_.error(text_from_utf8(refusal->message));
        return;
    }

    const std::string output = output_path(request);
    // Claimed before the question, so the user is not asked to confirm a run whose output is
    // already being written. Until run_started below, the claim is only a local: a "no" or a
    // refused command just returns.
    OutputClaimResult claimed = output_guard_.claim(output);
    if (std::holds_alternative<OutputBeingWritten>(claimed)) {
        dialogs_.error(QStringLiteral("Already compressing to:\n") + text_from_utf8(output));
        return;
    }
    if (const auto* failure = std::get_if<OutputLockFailure>(&claimed)) {
        dialogs_.error(QStringLiteral("Cannot tell whether another compression writes to:\n") +
                       text_from_utf8(output) + QStringLiteral("\n\n") +
                       text_from_utf8(failure->description));
        return;
    }
    // Relies on the two branches above having returned for the other outcomes: std::get throws if
    // the result holds anything else, so a new alternative needs a branch of its own.
    auto& claim = std::get<OutputClaim>(claimed);

    const QString question = QStringLiteral("Compress ") + selected_name_ + QStringLiteral(" to ") +
                             fmt.toUpper() + QStringLiteral("?");
    if (!dialogs_.question(QStringLiteral("Confirm Compression"), question)) {
        return;
    }
    auto cmd = _build_compress_cmd(request);
    if (!cmd) {
        return;
    }
    _disable_for_run(compress_btn);
    status_var.set(QStringLiteral("Compressing..."));
    _log(QStringLiteral("Running: ") + text_from_utf8(command_line_text(*cmd)));
    // Paired with run_ended under the same key in the completion callback below, as is the session
    // guard's run_started. A return added between here and _start_command would leave the output
    // marked as being written.
    output_guard_.run_started(claim.key);
    const QString reason = session_end_reason(
        selected_name_, text_from_utf8(output_name(request.source, request.format,
                                                   request.use_source_name, request.style)));
    session_end_guard_->run_started(reason);
    // The claim ends with this function while the run goes on, so the callback takes a copy of the
    // key, and the lock moves into the hold that travels with the command.
    _start_command(std::move(*cmd),
                   [this, key = claim.key] {
                       output_guard_.run_ended(key);
                       session_end_guard_->run_ended();
                       _on_command_done();
                   },
                   {std::move(claim.lock), reason.toStdString()});
}

// An empty result means the user has already been told why, so the caller returns without a
// message of its own.
std::optional<ArgumentVector> BrenvikApp::_build_compress_cmd(const CompressRequest& request) {
    auto built = build_compress_command(request, tools_available);
    if (auto* refusal = std::get_if<CommandRefusal>(&built)) {
        dialogs_.error(text_from_utf8(refusal->message));
        return std::nullopt;
    }
    return std::get<ArgumentVector>(std::move(built));
}

void BrenvikApp::_on_bin2iso() {
    const auto& tool = tools_available.path(KEY_BIN2ISO);
    // The path is optional and is dereferenced below, so a tool that was not found has to end
    // here.
    if (!tool) {
        dialogs_.error(QStringLiteral("bin2iso not found."));
        return;
    }
    ArgumentVector cmd = bin2iso_command(*tool);
    // The focus moves before the line goes in: a screen reader that sees the log change first
    // takes the focus to the log without a word.
    _disable_for_run(bin2iso_btn);
    _log(QStringLiteral("Running: ") + text_from_utf8(command_line_text(cmd)));
    status_var.set(QStringLiteral("Running BIN2ISO..."));
    _start_command(std::move(cmd), [this] { _on_command_done(); });
}

void BrenvikApp::_on_command_done() {
    compress_btn->setEnabled(true);
    bin2iso_btn->setEnabled(true);
    status_var.set(QStringLiteral("Ready"));
}

// A button that has the focus hands it to the log, where the run's result will appear; left
// to Qt, the focus would move on to the next control, which may well be "Quit".
void BrenvikApp::_disable_for_run(QPushButton* button) {
    // Has to be asked before the button is disabled, since Qt moves the focus away from a widget
    // as it is disabled.
    if (root->focusWidget() == button) {
        log_text->setFocus(Qt::OtherFocusReason);
    }
    button->setEnabled(false);
}

void BrenvikApp::_start_command(ArgumentVector cmd, std::function<void()> done, OutputHold hold) {
    // The last line a run logs is its result, which a screen reader says when the run ends.
    auto result = std::make_shared<QString>();
    // Both callbacks share `result`. Each batch of lines overwrites it with its last line, so
    // after the batches "a", "b" and then "c" the end of the run announces "c". A batch must hold
    // at least one line, because back() has no meaning on an empty list. Both callbacks touch
    // widgets, so they must run on the UI thread.
    CommandSink sink{channel_,
                     [this, result](const QStringList& lines) {
                         _append(lines);
                         *result = lines.back();
                     },
                     [this, result, done = std::move(done)] {
                         // For both kinds of run, done() sets the status line to "Ready", so the
                         // result is announced after that change.
                         done();
                         status_bar->announce(*result);
                     }};
    start_command_worker(std::move(cmd), environment_.encoding, environment_.time_limit,
                         environment_.runner, std::move(sink), std::move(hold));
}

} // namespace brenvik
