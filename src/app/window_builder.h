#pragma once

class QAction;
class QMainWindow;
class QMenuBar;

namespace brenvik {

class BrenvikApp;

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

// Makes the body of `root` below its `menu_bar`: the six regions from the file browser to
// the status line, with their fonts, spacing, accessible names and tab order, and keeps its
// controls in `app`'s widget members. No button is checked and no control does anything for
// the application yet; the labels are empty.
void build_window(QMainWindow& root, const QMenuBar& menu_bar, BrenvikApp& app);

} // namespace brenvik
