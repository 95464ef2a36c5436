#pragma once

#include "tools/output_lock.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace brenvik {

// The reading ends of every running tool's pipes (descriptors on POSIX, handles on Windows),
// each run's ends together, for hand_over_running_output. A run registers its ends before it
// starts the child and takes them out before it closes them, under the same lock that the
// hand-over holds while it passes them on, so the reader it starts only ever gets open ends
// of running tools. Once handed over, no run is registered any more: a run that is just
// starting is either handed over or not started.
template <typename End> class RunningOutput {
public:
    using Run = std::vector<End>;

    // Never destroyed: detached workers may still take their ends out while the program
    // exits.
    static RunningOutput& instance() {
        static auto* const registry = new RunningOutput;
        return *registry;
    }

    // Calls `use` with the ends of every running tool, which stay open until it returns, and
    // refuses every later registration. A second hand-over gets no runs.
    template <typename Use> auto hand_over(Use use) {
        std::lock_guard lock(mutex_);
        const std::vector<Run> none;
        const bool first = !handed_over_;
        handed_over_ = true;
        return use(first ? runs_ : none);
    }

    // Keeps one run's ends registered for its lifetime, with the end of what it holds until
    // its pipes are at their end, unless the output was handed over already. Throws
    // std::bad_alloc, before anything was started.
    class Registration {
    public:
        Registration(End output, End error, const OutputLock& held) : ends_{output, error} {
            if (const std::optional<NativeEnd> lock = held.end()) {
                ends_.push_back(*lock);
            }
            RunningOutput& running = instance();
            std::lock_guard guard(running.mutex_);
            accepted_ = !running.handed_over_;
            if (accepted_) {
                running.runs_.push_back(ends_);
            }
        }
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration() {
            RunningOutput& running = instance();
            std::lock_guard lock(running.mutex_);
            if (accepted_) {
                running.runs_.erase(std::find(running.runs_.begin(), running.runs_.end(), ends_));
            }
        }

        // False once the program has handed its tools' output over: the run must not start.
        bool accepted() const { return accepted_; }

    private:
        Run ends_;
        bool accepted_ = false;
    };

private:
    RunningOutput() = default;

    std::mutex mutex_;
    std::vector<Run> runs_;
    bool handed_over_ = false;
};

} // namespace brenvik
