#pragma once

#include <functional>

namespace brenvik {

class BrenvikApp;
class Dialogs;

// What a test may put into the real start-up: its own answers to the boxes, and a look at
// the window once it is shown and the first scan has run, before the event loop starts.
struct StartHooks {
    Dialogs* dialogs = nullptr;
    std::function<void(BrenvikApp&)> started;
};

// The whole program, as main runs it: returns the status to exit with once the window is
// gone. Running tools are left to run, and their output is handed to a reader that
// outlives the program.
int run_application(int argc, char** argv, const StartHooks& hooks = {});

} // namespace brenvik
