#pragma once

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace brenvik {

// The reading ends of every running tool's pipes (descriptors on POSIX, handles on Windows),
// for hand_over_running_output. A run registers its ends before it starts the child and
// takes them out before it closes them, under the same lock that the hand-over holds while
// it passes them on, so the reader it starts only ever gets open ends of running tools.
template <typename End> class RunningOutput {
public:
    // Never destroyed: detached workers may still take their ends out while the program
    // exits.
    static RunningOutput& instance() {
        static auto* const registry = new RunningOutput;
        return *registry;
    }

    // Calls `use` with the ends of every running tool, which stay open until it returns.
    template <typename Use> auto with_ends(Use use) {
        std::lock_guard lock(mutex_);
        return use(static_cast<const std::vector<End>&>(ends_));
    }

    // Keeps one run's ends registered for its lifetime. Throws std::bad_alloc, before
    // anything was started.
    class Registration {
    public:
        explicit Registration(std::initializer_list<End> ends) : ends_(ends) {
            RunningOutput& running = instance();
            std::lock_guard lock(running.mutex_);
            running.ends_.insert(running.ends_.end(), ends_.begin(), ends_.end());
        }
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration() {
            RunningOutput& running = instance();
            std::lock_guard lock(running.mutex_);
            for (const End end : ends_) {
                std::erase(running.ends_, end);
            }
        }

    private:
        std::vector<End> ends_;
    };

private:
    RunningOutput() = default;

    std::mutex mutex_;
    std::vector<End> ends_;
};

} // namespace brenvik
