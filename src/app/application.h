#pragma once

#include "process/output_text.h"

#include <QApplication>
#include <functional>
#include <memory>
#include <string>

namespace brenvik {

class BrenvikApp;
class Dialogs;
struct AppEnvironment;
struct DiscoveryContext;

// The process and the application as every start of the window has them, the program's as a
// test's or a benchmark's: the standard streams open, the process set up for running tools,
// large blocks of memory mapped on their own, the locale's encoding read, then Qt's
// application with the program's desktop name and style. Make it first thing in main, before
// any thread exists, and keep it for as long as the window lives.
class PreparedApplication {
public:
    // Qt is given the program's name alone (argv[0]), never its options.
    PreparedApplication(int argc, char** argv);
    ~PreparedApplication();
    PreparedApplication(const PreparedApplication&) = delete;
    PreparedApplication& operator=(const PreparedApplication&) = delete;

    // The encoding tool output is decoded in: the locale's, as it was before Qt started.
    const OutputEncoding& encoding() const { return encoding_; }
    // The program's own file, beside which the tools are looked for first.
    const std::string& program_path() const { return program_path_; }

private:
    OutputEncoding encoding_;
    std::string program_path_;
    // Qt keeps pointers to these for as long as the application lives.
    char fallback_name_[8] = "brenvik";
    char* qt_argv_[2] = {nullptr, nullptr};
    int qt_argc_ = 1;
    std::unique_ptr<QApplication> application_;
};

// Where the output reader lies: beside the program's own file, in normal written form.
std::string output_reader_beside_program();

// The program's own runs: tools looked for as `discovery` says, their output decoded in
// `encoding`, and each run started through the output reader beside the program. A program
// copied without its reader still runs tools, but they end with it, and its log says so.
AppEnvironment program_environment(DiscoveryContext discovery, OutputEncoding encoding);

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
