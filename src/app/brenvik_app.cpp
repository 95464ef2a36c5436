#include "app/brenvik_app.h"

#include "app/app_info.h"
#include "app/file_list.h"
#include "app/log_view.h"
#include "app/text_bridge.h"
#include "app/window_setup.h"
#include "base/path_form.h"
#include "browser/file_scan.h"
#include "browser/name_order.h"
#include "tools/options.h"
#include "tools/tool_names.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <exception>

namespace brenvik {

namespace {

std::string key_bytes(const QString& key) {
    return key.toStdString();
}

QFont ui_font(int points, bool bold) {
    QFont font(QStringLiteral("Segoe UI"), points, bold ? QFont::Bold : QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont log_font() {
    QFont font(QStringLiteral("Consolas"), 9);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}

// `widget` with its own outer spacing, as the regions of the window have.
QLayout* spaced(QWidget* widget, QMargins spacing) {
    auto* cell = new QVBoxLayout;
    cell->setContentsMargins(spacing);
    cell->addWidget(widget);
    return cell;
}

QLayout* spaced(QLayout* inner, QMargins spacing) {
    auto* cell = new QVBoxLayout;
    cell->setContentsMargins(spacing);
    cell->addLayout(inner);
    return cell;
}

QGroupBox* labelled_frame(const QString& caption, int padding) {
    auto* frame = new QGroupBox(caption);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);
    return frame;
}

} // namespace

BrenvikApp::BrenvikApp(QMainWindow* root_window, Dialogs& dialogs, AppEnvironment environment)
    : root(root_window), dir_var(text_from_utf8(environment.discovery.working_dir)),
      dialogs_(dialogs), environment_(std::move(environment)),
      ui_thread_(std::this_thread::get_id()),
      channel_(UiChannel::create(root_window)), program_dir_{dir_var.get(),
                                                             environment_.discovery.working_dir} {
    root->setWindowTitle(window_title());
    root->setWindowIcon(QIcon(QStringLiteral(":/brenvik/brenvik.svg")));
    tools_available = discover_tools(environment_.discovery);
    selected_file.reset();
    selected_dir.reset();
    _build_menu();
    _build_ui();
    _update_tool_availability();
    centre_on_primary_screen(*root);
}

BrenvikApp::~BrenvikApp() {
    channel_->close();
}

void BrenvikApp::_build_menu() {
    menu_bar = root->menuBar();

    QMenu* file_menu = menu_bar->addMenu(QStringLiteral("File"));
    QAction* quit_action = file_menu->addAction(QStringLiteral("Quit"));
    // The one binding of the key, so that it quits wherever the focus is; the menu shows it
    // beside the entry, and assistive technology reads it as the entry's key binding.
    quit_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit_action->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(quit_action, &QAction::triggered, root, [this] { _on_quit(); });

    QMenu* help_menu = menu_bar->addMenu(QStringLiteral("Help"));
    QObject::connect(help_menu->addAction(QStringLiteral("Credits")), &QAction::triggered, root,
                     [this] { _on_credits(); });
    QObject::connect(help_menu->addAction(QStringLiteral("Changelog")), &QAction::triggered, root,
                     [this] { _on_changelog(); });
    help_menu->addSeparator();
    QObject::connect(help_menu->addAction(QStringLiteral("About")), &QAction::triggered, root,
                     [this] { _on_about(); });
}

void BrenvikApp::_build_ui() {
    // The window follows the natural size of its contents and cannot be resized by the
    // user; the minimum size the window was given still holds, through the body.
    const QSize minimum = root->minimumSize();
    root->layout()->setSizeConstraint(QLayout::SetFixedSize);
    auto* body = new QWidget;
    body->setMinimumSize(minimum.width(),
                         std::max(0, minimum.height() - menu_bar->heightForWidth(minimum.width())));
    auto* regions = new RegionStack;
    regions->setContentsMargins(0, 0, 0, 0);
    body->setLayout(regions);
    root->setCentralWidget(body);

    // Region 1: the file browser.
    QGroupBox* top_frame = labelled_frame(QStringLiteral("File Browser"), 8);
    auto* dir_row = new QHBoxLayout;
    dir_row->setSpacing(0);
    dir_row->addWidget(new QLabel(QStringLiteral("Directory:")));
    dir_entry = new QLineEdit;
    dir_entry->setMinimumWidth(dir_entry->fontMetrics().averageCharWidth() * 60);
    dir_row->addSpacing(4);
    dir_row->addWidget(dir_entry, 1);
    dir_row->addSpacing(4);
    browse_btn = new QPushButton(QStringLiteral("Browse..."));
    dir_row->addWidget(browse_btn);
    dir_row->addSpacing(4);
    refresh_btn = new QPushButton(QStringLiteral("Refresh"));
    dir_row->addWidget(refresh_btn);
    auto* top_layout = static_cast<QVBoxLayout*>(top_frame->layout());
    top_layout->addLayout(spaced(dir_row, {0, 0, 0, 6}));
    auto* files_heading = new QLabel(QStringLiteral("Files (*.iso, *.cue):"));
    top_layout->addWidget(files_heading, 0, Qt::AlignLeft);
    file_tree = new FileList;
    top_layout->addWidget(file_tree, 1);
    regions->add_region(spaced(top_frame, {8, 8, 8, 4}), RegionStack::Growth::Grows);

    // Region 2: the selected file.
    file_label = new QLabel;
    file_label->setFont(ui_font(9, true));
    file_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    regions->add_region(spaced(file_label, {12, 4, 12, 0}), RegionStack::Growth::Fixed);

    // Region 3: format and engine.
    QGroupBox* mid_frame = labelled_frame(QStringLiteral("Compression Options"), 8);
    auto* mid_layout = static_cast<QVBoxLayout*>(mid_frame->layout());
    auto add_radio_row =
        [&](const QString& caption, const std::vector<std::pair<QString, QString>>& choices,
            BoundValue<QString>& variable, std::map<QString, QRadioButton*>& buttons,
            std::function<void()> command) {
            auto* row = new QHBoxLayout;
            row->setSpacing(0);
            row->addWidget(new QLabel(caption));
            row->addSpacing(8);
            auto* group = new QButtonGroup(root);
            for (const auto& [key, text] : choices) {
                auto* button = new QRadioButton(text);
                group->addButton(button);
                row->addSpacing(4);
                row->addWidget(button);
                row->addSpacing(4);
                buttons[key] = button;
                QObject::connect(button, &QRadioButton::clicked, root, [&variable, key, command] {
                    variable.set(key);
                    command();
                });
            }
            row->addStretch(1);
            variable.bind([&buttons](const QString& value) {
                if (auto found = buttons.find(value); found != buttons.end()) {
                    found->second->setChecked(true);
                }
            });
            mid_layout->addLayout(spaced(row, {0, 0, 0, 6}));
        };
    add_radio_row(QStringLiteral("Output Format:"),
                  {{QStringLiteral("chd"), QStringLiteral("CHD")},
                   {QStringLiteral("zso"), QStringLiteral("ZSO")},
                   {QStringLiteral("cso"), QStringLiteral("CSO")}},
                  format_var, fmt_buttons, [this] { _on_format_change(); });
    add_radio_row(QStringLiteral("Compression Engine:"),
                  {{QStringLiteral("ziso"), QStringLiteral("ziso")},
                   {QStringLiteral("maxcso"), QStringLiteral("maxcso")}},
                  engine_var, engine_buttons, [this] { _on_engine_change(); });
    use_source_name_check =
        new QCheckBox(QStringLiteral("Output as Filename.* (keep source name)"));
    mid_layout->addWidget(use_source_name_check, 0, Qt::AlignLeft);
    regions->add_region(spaced(mid_frame, {8, 4, 8, 4}), RegionStack::Growth::Fixed);

    // Region 4: the actions.
    auto* btn_row = new QHBoxLayout;
    btn_row->setSpacing(0);
    compress_btn = new QPushButton(QStringLiteral("Compress"));
    bin2iso_btn = new QPushButton(QStringLiteral("BIN2ISO"));
    quit_btn = new QPushButton(QStringLiteral("Quit"));
    btn_row->addWidget(compress_btn);
    btn_row->addSpacing(8);
    btn_row->addWidget(bin2iso_btn);
    btn_row->addSpacing(8);
    btn_row->addStretch(1);
    btn_row->addWidget(quit_btn);
    regions->add_region(spaced(btn_row, {8, 4, 8, 4}), RegionStack::Growth::Fixed);

    // Region 5: the log.
    QGroupBox* log_frame = labelled_frame(QStringLiteral("Log"), 4);
    log_text = new LogView;
    log_text->setFont(log_font());
    log_frame->layout()->addWidget(log_text);
    regions->add_region(spaced(log_frame, {8, 4, 8, 8}), RegionStack::Growth::Grows);

    // Region 6: the status line, at the bottom edge.
    status_bar = new QLabel;
    status_bar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status_bar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status_bar->setFont(ui_font(8, false));
    regions->add_region(status_bar, RegionStack::Growth::Fixed);

    dir_var.bind([this](const QString& text) {
        if (dir_entry->text() != text) {
            showing_dir_ = true;
            dir_entry->setText(text);
            showing_dir_ = false;
        }
    });
    // Typing is not the only way the text changes: assistive technology (voice control, a
    // screen reader's edit mode) edits it too, and sends no textEdited.
    QObject::connect(dir_entry, &QLineEdit::textChanged, root, [this](const QString& text) {
        if (!showing_dir_) {
            dir_var.set(text);
        }
    });
    file_label_var.bind([this](const QString& text) { file_label->setText(text); });
    status_var.bind([this](const QString& text) { status_bar->setText(text); });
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
    QObject::connect(file_tree, &QTreeWidget::itemPressed, root, [this](QTreeWidgetItem* item) {
        if (item != nullptr && item == file_tree->last_selected_on_press()) {
            _on_file_select();
        }
    });

    // Screen readers find no label of their own for the entry, the list and the log; the two
    // labels keep a fixed name and carry what they show as their description.
    dir_entry->setAccessibleName(QStringLiteral("Directory"));
    file_tree->setAccessibleName(QStringLiteral("Files"));
    log_text->setAccessibleName(QStringLiteral("Log"));
    file_label->setAccessibleName(QStringLiteral("Selected file"));
    status_bar->setAccessibleName(QStringLiteral("Status"));
    file_label_var.bind(
        [this](const QString& text) { file_label->setAccessibleDescription(text); });
    status_var.bind([this](const QString& text) { status_bar->setAccessibleDescription(text); });
    // A caret lets a keyboard user read the log line by line and copy from it.
    log_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    // Tab enters a group of radio buttons at its checked button, as on other desktops; on its
    // own, Qt enters at the button that last had the focus, whichever is checked.
    for (auto* buttons : {&fmt_buttons, &engine_buttons}) {
        auto tab_to_checked = [buttons] {
            for (const auto& [key, button] : *buttons) {
                button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
            }
        };
        tab_to_checked();
        for (const auto& [key, button] : *buttons) {
            QObject::connect(button, &QRadioButton::toggled, root, [tab_to_checked](bool on) {
                if (on) {
                    tab_to_checked();
                }
            });
        }
    }

    // Tab walks the regions from top to bottom; inside a group of radio buttons the arrow
    // keys move, as everywhere in Qt.
    const std::vector<QWidget*> tab_order = {dir_entry,
                                             browse_btn,
                                             refresh_btn,
                                             file_tree,
                                             fmt_buttons.at(QStringLiteral("chd")),
                                             fmt_buttons.at(QStringLiteral("zso")),
                                             fmt_buttons.at(QStringLiteral("cso")),
                                             engine_buttons.at(QStringLiteral("ziso")),
                                             engine_buttons.at(QStringLiteral("maxcso")),
                                             use_source_name_check,
                                             compress_btn,
                                             bin2iso_btn,
                                             quit_btn,
                                             log_text};
    for (std::size_t i = 1; i < tab_order.size(); ++i) {
        QWidget::setTabOrder(tab_order[i - 1], tab_order[i]);
    }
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
    if (std::this_thread::get_id() == ui_thread_) {
        _append({message});
        return;
    }
    channel_->post([this, message] { _append({message}); });
}

void BrenvikApp::_append(const QStringList& messages) {
    log_text->append_lines(messages);
}

QString BrenvikApp::_human_size(std::uint64_t bytes) {
    return QString::fromStdString(human_size(bytes));
}

void BrenvikApp::_populate_file_list() {
    file_tree->clear();
    selected_file.reset();
    selected_name_.clear();
    file_label_var.set(QStringLiteral("File: Not Set"));

    const std::string dir_text = _dir_bytes();
    const ScanResult result = scan_directory(dir_text, name_order);
    if (const auto* failure = std::get_if<ScanFailure>(&result)) {
        const QString shown = text_from_utf8(failure->path_text);
        switch (failure->kind) {
        case ScanFailure::Kind::NotFound:
            dialogs_.error(QStringLiteral("Directory not found:\n") + shown);
            return;
        case ScanFailure::Kind::PermissionDenied:
            selected_dir = dir_text;
            dialogs_.error(QStringLiteral("Permission denied:\n") + shown);
            return;
        case ScanFailure::Kind::Other:
            selected_dir = dir_text;
            dialogs_.error(QStringLiteral("Could not list the directory:\n") + shown +
                           QStringLiteral("\n") + text_from_utf8(failure->description));
            return;
        }
    }
    selected_dir = dir_text;

    const auto& rows = std::get<ScanListing>(result).rows;
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const FileRow& row : rows) {
        auto* item = new QTreeWidgetItem(QStringList{text_from_utf8(row.display_name),
                                                     QString::fromStdString(row.size_text),
                                                     QString::fromStdString(row.type_text)});
        item->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignCenter);
        item->setData(0, FileList::ID_ROLE,
                      QByteArray(row.id.data(), static_cast<qsizetype>(row.id.size())));
        items.append(item);
    }
    file_tree->addTopLevelItems(items);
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
    program_dir_ = {text, std::move(bytes)};
    dir_var.set(text);
}

std::string BrenvikApp::_dir_bytes() const {
    const QString& shown = dir_var.get();
    return shown == program_dir_.text ? program_dir_.bytes : utf8_from_text(shown);
}

void BrenvikApp::_on_file_select() {
    const QList<QTreeWidgetItem*> chosen = file_tree->selectedItems();
    if (chosen.isEmpty()) {
        return;
    }
    const QByteArray id = chosen.front()->data(0, FileList::ID_ROLE).toByteArray();
    selected_file = id.toStdString();
    selected_name_ = chosen.front()->text(0);
    file_label_var.set(QStringLiteral("File: ") + selected_name_);
    _log(QStringLiteral("Selected: ") + text_from_utf8(*selected_file));
}

void BrenvikApp::_update_tool_availability() {
    const EnabledControls enabled = enabled_controls(tools_available);
    fmt_buttons.at(QStringLiteral("chd"))->setEnabled(enabled.format_chd);
    fmt_buttons.at(QStringLiteral("zso"))->setEnabled(enabled.format_zso);
    fmt_buttons.at(QStringLiteral("cso"))->setEnabled(enabled.format_cso);
    engine_buttons.at(QStringLiteral("ziso"))->setEnabled(enabled.engine_ziso);
    engine_buttons.at(QStringLiteral("maxcso"))->setEnabled(enabled.engine_maxcso);
    bin2iso_btn->setEnabled(enabled.bin2iso);

    if (const auto format = preselected_format(tools_available)) {
        format_var.set(QString::fromStdString(*format));
    }
    if (const auto engine = preselected_engine(tools_available)) {
        engine_var.set(QString::fromStdString(*engine));
    }
    for (const std::string& line : detection_report(tools_available)) {
        _log(text_from_utf8(line));
    }
}

void BrenvikApp::_on_format_change() {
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
    const std::string extension =
        file_extension(split_last_component(*selected_file, native_path_style()).name);
    const bool is_cue = QString::fromStdString(extension).toLower() == QStringLiteral(".cue");
    if ((fmt == QStringLiteral("zso") || fmt == QStringLiteral("cso")) && is_cue) {
        dialogs_.error(
            QStringLiteral("ZSO/CSO compression requires an ISO file, not a CUE sheet."));
        return;
    }

    // Two tools writing one file would corrupt it, so a second compression to a path that
    // is still being written is refused; compressions to other paths may run side by side.
    const std::string output =
        output_path(CompressRequest{*selected_file, selected_dir, key_bytes(fmt),
                                    key_bytes(engine_var.get()), use_source_name_var.get()});
    const std::string output_key = output_guard_key(output);
    if (outputs_in_progress_.contains(output_key)) {
        dialogs_.error(QStringLiteral("Already compressing to:\n") + text_from_utf8(output));
        return;
    }

    const QString question = QStringLiteral("Compress ") + selected_name_ + QStringLiteral(" to ") +
                             fmt.toUpper() + QStringLiteral("?");
    if (!dialogs_.question(QStringLiteral("Confirm Compression"), question)) {
        return;
    }
    auto cmd = _build_compress_cmd(fmt);
    if (!cmd) {
        return;
    }
    compress_btn->setEnabled(false);
    status_var.set(QStringLiteral("Compressing..."));
    _log(QStringLiteral("Running: ") + text_from_utf8(command_line_text(*cmd)));
    outputs_in_progress_.insert(output_key);
    _start_command(std::move(*cmd), [this, output_key] {
        outputs_in_progress_.erase(output_key);
        _on_command_done();
    });
}

std::optional<ArgumentVector> BrenvikApp::_build_compress_cmd(const QString& fmt) {
    if (!selected_file) {
        return std::nullopt;
    }
    const CompressRequest request{*selected_file, selected_dir, key_bytes(fmt),
                                  key_bytes(engine_var.get()), use_source_name_var.get()};
    auto built = build_compress_command(request, tools_available);
    if (auto* refusal = std::get_if<CommandRefusal>(&built)) {
        dialogs_.error(text_from_utf8(refusal->message));
        return std::nullopt;
    }
    return std::get<ArgumentVector>(std::move(built));
}

void BrenvikApp::_on_bin2iso() {
    const auto& tool = tools_available.path(KEY_BIN2ISO);
    if (!tool) {
        dialogs_.error(QStringLiteral("bin2iso not found."));
        return;
    }
    ArgumentVector cmd = bin2iso_command(*tool);
    _log(QStringLiteral("Running: ") + text_from_utf8(command_line_text(cmd)));
    bin2iso_btn->setEnabled(false);
    status_var.set(QStringLiteral("Running BIN2ISO..."));
    _start_command(std::move(cmd), [this] { _on_command_done(); });
}

void BrenvikApp::_on_command_done() {
    compress_btn->setEnabled(true);
    bin2iso_btn->setEnabled(true);
    status_var.set(QStringLiteral("Ready"));
}

void BrenvikApp::_start_command(ArgumentVector cmd, std::function<void()> done) {
    CommandSink sink{channel_, [this](const QStringList& lines) { _append(lines); },
                     std::move(done)};
    try {
        std::thread(&BrenvikApp::_run_command, std::move(cmd), environment_, sink).detach();
    } catch (const std::exception& failure) {
        _log(QStringLiteral("Error: ") + QString::fromLocal8Bit(failure.what()));
        channel_->post(sink.done);
    }
}

void BrenvikApp::_run_command(const ArgumentVector& cmd, const AppEnvironment& environment,
                              const CommandSink& sink) {
    run_command_worker(cmd, environment.encoding, environment.time_limit, environment.runner, sink);
}

} // namespace brenvik
