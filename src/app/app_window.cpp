#include "app/app_window.h"

#include <utility>

namespace brenvik {

// The minimum comes first: the application lays the window out and centres it as it is made.
AppWindow::AppWindow(AppEnvironment environment, Dialogs* answers, QSize minimum) {
    root.setMinimumSize(minimum);
    app = std::make_unique<BrenvikApp>(&root, answers != nullptr ? *answers : real_dialogs_,
                                       std::move(environment));
}

AppWindow::~AppWindow() = default;

} // namespace brenvik
