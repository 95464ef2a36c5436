#include "app/command_worker.h"

#include "app/text_bridge.h"

#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace brenvik {

namespace {

// The channel tells one sender's lines from another's by the sink they come with.
std::shared_ptr<const UiChannel::LineSink> append_of(const CommandSink& sink) {
    return std::make_shared<const UiChannel::LineSink>(sink.append);
}

} // namespace

void run_command_worker(const ArgumentVector& cmd, const OutputEncoding& encoding,
                        std::chrono::milliseconds time_limit, const ProcessRunner& runner,
                        const CommandSink& sink, const OutputHold& hold) noexcept {
    try {
        const std::vector<std::string> lines =
            command_log_lines(cmd, runner(cmd, time_limit, hold), encoding);
        // Every line is converted before any is posted, so a failure on the way shows as the
        // one error line rather than after part of the output. The channel sets the pace at
        // which the lines reach the window.
        QStringList shown;
        shown.reserve(static_cast<qsizetype>(lines.size()));
        for (const std::string& line : lines) {
            shown.append(text_from_utf8(line));
        }
        sink.channel->post_lines(append_of(sink), std::move(shown));
    } catch (...) {
        try {
            sink.channel->post_lines(append_of(sink), {QStringLiteral("Error: ") +
                                                       text_from_utf8(current_exception_text())});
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
                          CommandSink sink, OutputHold hold) {
    try {
        std::thread([cmd = std::move(cmd), encoding = std::move(encoding), time_limit,
                     runner = std::move(runner), sink, hold = std::move(hold)] {
            run_command_worker(cmd, encoding, time_limit, runner, sink, hold);
        }).detach();
    } catch (const std::exception& failure) {
        sink.channel->post_lines(
            append_of(sink), {QStringLiteral("Error: ") + QString::fromLocal8Bit(failure.what())});
        sink.channel->post(sink.done);
    }
}

} // namespace brenvik
