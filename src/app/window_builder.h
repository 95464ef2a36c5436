#pragma once

#include <QString>
#include <map>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenuBar;
class QPushButton;
class QRadioButton;

namespace brenvik {

class FileList;
class LogView;
class StatusLine;

// The entries of the menu bar, for the application to connect to its handlers.
struct WindowMenu {
    QMenuBar* bar = nullptr;
    QAction* quit = nullptr;
    QAction* credits = nullptr;
    QAction* changelog = nullptr;
    QAction* about = nullptr;
};

// Makes the menu bar of `root`: File with Quit, Help with Credits, Changelog and About; Alt
// with the menu's initial opens it.
WindowMenu build_menu(QMainWindow& root);

// The controls of the window's body; the window owns them.
struct WindowWidgets {
    QLineEdit* dir_entry = nullptr;
    QPushButton* browse_btn = nullptr;
    QPushButton* refresh_btn = nullptr;
    FileList* file_tree = nullptr;
    QLabel* file_label = nullptr;
    std::map<QString, QRadioButton*> fmt_buttons;    // by format key
    std::map<QString, QRadioButton*> engine_buttons; // by engine key
    QCheckBox* use_source_name_check = nullptr;
    QPushButton* compress_btn = nullptr;
    QPushButton* bin2iso_btn = nullptr;
    QPushButton* quit_btn = nullptr;
    LogView* log_text = nullptr;
    StatusLine* status_bar = nullptr;
};

// Makes the body of `root` below its `menu_bar`: the six regions from the file browser to
// the status line, with their fonts, spacing, accessible names and tab order. No button is
// checked and no control does anything yet; the labels are empty.
WindowWidgets build_window(QMainWindow& root, const QMenuBar& menu_bar);

} // namespace brenvik
