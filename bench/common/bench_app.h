#pragma once

#include "app/application.h"
#include "app/brenvik_app.h"
#include "scripted_window.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>

class QEventLoop;

namespace brenvik::bench {

// The program's window with the tool search confined to `tools_dir` (the program's
// directory) and `path_env`; every question is answered yes, and the boxes shown tell a run
// that went wrong from a slow one.
class BenchWindow : public ScriptedWindow {
public:
    BenchWindow(const std::string& tools_dir, std::optional<std::string> path_env);

    // Shows the window and waits until the platform has exposed it.
    bool show();
};

// Follows the status line through one command: it must first read `started_status`, then
// "Ready", which quits `loop`.
class CommandWatch {
public:
    CommandWatch(BrenvikApp& app, QEventLoop& loop, QString started_status);

    bool started() const { return started_; }
    bool finished() const { return finished_; }

private:
    bool started_ = false;
    bool finished_ = false;
};

// The process and the application prepared as the program prepares them, on the offscreen
// platform unless another one was chosen, so that benchmarks run without a display.
std::unique_ptr<PreparedApplication> offscreen_application(int argc, char** argv);

// A fresh directory under /dev/shm (or /tmp), removed with everything in it on destruction.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& purpose);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    bool valid() const { return !path_.empty(); }

private:
    std::string path_;
};

// A field in KiB of /proc/PROCESS/status ("VmRSS", "VmHWM"), or 0 when unreadable.
long status_kib(const std::string& process, const std::string& field);

// The peak resident set of this process in KiB (VmHWM), or 0 when unreadable.
long peak_resident_kib();

} // namespace brenvik::bench
