#pragma once

#include "app/app_window.h"
#include "scripted_dialogs.h"

namespace brenvik {

// The boxes of a scripted window, in a base of their own so that they are made before the
// window that shows them and outlive it.
struct ScriptedAnswers {
    ScriptedDialogs dialogs;
};

// The program's window with every box answered by script, as the window tests and the
// benchmarks make it; they differ only in the environment they give it.
class ScriptedWindow : public ScriptedAnswers, public AppWindow {
public:
    explicit ScriptedWindow(AppEnvironment environment, QSize minimum = MAIN_WINDOW_MINIMUM);
};

} // namespace brenvik
