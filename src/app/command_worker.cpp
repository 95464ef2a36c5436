#include "app/command_worker.h"

#include "app/text_bridge.h"

#include <exception>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace brenvik {

namespace {

// How many tool output lines travel to the UI thread in one piece: big enough that a
// million lines cost few posts, small enough that one piece (a few milliseconds of log
// insertion) never stalls the window.
constexpr qsizetype LINES_PER_POST = 500;

} // namespace

void run_command_worker(const ArgumentVector& cmd, const OutputEncoding& encoding,
                        std::chrono::milliseconds time_limit, const ProcessRunner& runner,
                        const CommandSink& sink, const OutputLock& held) noexcept {
    try {
        const std::vector<std::string> lines =
            command_log_lines(cmd, runner(cmd, time_limit, held), encoding);
        // Every line is converted before the first is posted, so a failure on the way
        // shows as the one error line rather than after part of the output.
        std::vector<QStringList> batches;
        for (const std::string& line : lines) {
            if (batches.empty() || batches.back().size() == LINES_PER_POST) {
                batches.emplace_back();
            }
            batches.back().append(text_from_utf8(line));
        }
        for (QStringList& batch : batches) {
            sink.channel->post([append = sink.append, batch = std::move(batch)] { append(batch); });
        }
    } catch (...) {
        try {
            const QStringList error{QStringLiteral("Error: ") +
                                    text_from_utf8(current_exception_text())};
            sink.channel->post([append = sink.append, error] { append(error); });
        } catch (...) {
            // With not even the memory for one line left, the completion below is all the
            // window can still be told.
        }
    }
    try {
        sink.channel->post(sink.done);
    } catch (...) {
        // Out of memory even for queueing the completion: there is no way left to tell the
        // window, and ending the program here would lose the tools still running.
    }
}

void start_command_worker(ArgumentVector cmd, OutputEncoding encoding,
                          std::chrono::milliseconds time_limit, ProcessRunner runner,
                          CommandSink sink, OutputLock held) {
    try {
        std::thread([cmd = std::move(cmd), encoding = std::move(encoding), time_limit,
                     runner = std::move(runner), sink, held = std::move(held)] {
            run_command_worker(cmd, encoding, time_limit, runner, sink, held);
        }).detach();
    } catch (const std::exception& failure) {
        const QStringList error{QStringLiteral("Error: ") + QString::fromLocal8Bit(failure.what())};
        sink.channel->post([append = sink.append, error] { append(error); });
        sink.channel->post(sink.done);
    }
}

} // namespace brenvik
