#pragma once

#include "app/ui_channel.h"
#include "process/output_text.h"
#include "process/process_runner.h"
#include "process/tool_runner.h"
#include "tools/commands.h"

#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>

namespace brenvik {

// What a worker may hold: it never touches the window; both callbacks run on the UI thread
// only, through the channel, which the window closes before it goes away.
struct CommandSink {
    std::shared_ptr<UiChannel> channel;
    std::function<void(const QStringList&)> append;
    std::function<void()> done;
};

// A worker thread's body: runs `cmd`, then posts its log lines and the completion after
// them. Nothing that fails in here escapes: a failure becomes one "Error: " line, and the
// completion is posted in every case.
void run_command_worker(const ArgumentVector& cmd, const OutputEncoding& encoding,
                        std::chrono::milliseconds time_limit, const ProcessRunner& runner,
                        const CommandSink& sink, const OutputHold& hold) noexcept;

// Runs run_command_worker on a thread of its own, which holds `hold` until the run is over.
// Where no thread can be started, the run's one line is an "Error: " line and its completion
// is posted all the same.
void start_command_worker(ArgumentVector cmd, OutputEncoding encoding,
                          std::chrono::milliseconds time_limit, ProcessRunner runner,
                          CommandSink sink, OutputHold hold);

} // namespace brenvik
