#pragma once

#include "base/owned_end.h"

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace brenvik {

// A tool that this process started in a process group of its own, kept unreaped until
// reap(): while it is unreaped, neither its id nor its group's can be given to another
// process, so ending its group never reaches a process the tool did not start.
class ToolChild {
public:
    // Starts `argv` with the descriptors `input`, `output` and `error` as its standard streams
    // (PlacedEnd::NULL_DEVICE for the null device). Gives the child, or the error of the start.
    static std::variant<ToolChild, int> start(const std::vector<std::string>& argv, int input,
                                              int output, int error);

    ToolChild(ToolChild&&) noexcept;
    ToolChild& operator=(ToolChild&&) noexcept;
    // A tool still unreaped here (a run that failed on the way) is ended with its group and
    // reaped.
    ~ToolChild();

    pid_t id() const;

    // An end that reaches its end once the tool has ended (ReadEnd).
    int exit_notice() const;

    // How the tool ended, once exit_notice is at its end: its exit code, or minus the number
    // of the signal that ended it. It stays unreaped.
    std::int64_t exit_status() const;

    // Ends the tool and what is left of its group.
    void end_group() const;

    // Waits until the tool has ended and reaps it; its id is free from then on.
    void reap();

private:
    struct State;
    explicit ToolChild(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

} // namespace brenvik
