#pragma once

#include "base/owned_end.h"

#include <optional>
#include <string>
#include <variant>

namespace brenvik {

// Says that a tool writes an output path, to every instance of the program that this user
// runs: while it is held, by the run that reads the tool's pipes or by the output reader
// that took them over, no other instance starts a tool on the same path. The system lets go
// of it when its last holder ends, also by a crash, so no path stays blocked. It leaves
// nothing in the user's directories: POSIX keeps a small lock file per path under the
// user's runtime directory (XDG_RUNTIME_DIR, else a private directory in /tmp), Windows a
// named object in the session. On Windows the tool holds the object as well, so that the
// output stays locked while the tool writes even when the program is ended by force.
class OutputLock;

// Another holder has the lock: a tool still writes that output.
struct OutputLockBusy {};

// Whether another holder has the lock cannot be known: the lock's directory or object
// cannot be made or opened. Nothing may then be started on the output.
struct OutputLockFailure {
    std::string description; // the system's message
};

using OutputLockResult = std::variant<OutputLock, OutputLockBusy, OutputLockFailure>;

class OutputLock {
public:
    // Holds nothing: a run without an output.
    OutputLock() = default;

    // The lock for the output whose guard key (output_guard_key) is `key`.
    static OutputLockResult take(const std::string& key);

    // What the lock is held by, to pass on to the output reader.
    std::optional<NativeEnd> end() const;

private:
    explicit OutputLock(NativeEnd end) : end_(end) {}

    OwnedEnd end_;
};

// The name under which `key` is locked: the same for every instance, and plain enough for
// a file name or an object name.
std::string output_lock_name(const std::string& key);

} // namespace brenvik
