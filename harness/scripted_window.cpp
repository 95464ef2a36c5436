/*
 * Builds the program's window on the scripted boxes beneath it.
 */
#include "scripted_window.h"

#include <utility>

namespace brenvik {

ScriptedWindow::ScriptedWindow(AppEnvironment environment, QSize minimum)
    : AppWindow(std::move(environment), &dialogs, minimum) {}

} // namespace brenvik
