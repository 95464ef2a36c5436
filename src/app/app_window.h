#pragma once

#include "app/brenvik_app.h"
#include "app/dialogs.h"

#include <QMainWindow>
#include <QSize>
#include <memory>

namespace brenvik {

// The least size of the program's window; its contents may ask for more.
inline constexpr QSize MAIN_WINDOW_MINIMUM{650, 420};

// The program's window as the program, its window tests and its benchmarks all make it: a
// main window no smaller than `minimum` with the application in it, which shows its boxes
// through `answers`, or through the real boxes where none are given. The caller shows it.
class AppWindow {
public:
    explicit AppWindow(AppEnvironment environment, Dialogs* answers = nullptr,
                       QSize minimum = MAIN_WINDOW_MINIMUM);
    ~AppWindow();
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;

    QMainWindow root;

private:
    // Modal to the window; made before the application, which may show them, and gone after.
    QtDialogs real_dialogs_{&root};

public:
    std::unique_ptr<BrenvikApp> app;
};

} // namespace brenvik
