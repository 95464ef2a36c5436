#pragma once

#include "base/platform.h"
#include "process/output_lock.h"

#include <set>
#include <string>
#include <variant>

namespace brenvik {

// Whether the file system tells names apart by letter case.
enum class NameCase { Sensitive, Insensitive };

// Windows and macOS file systems ignore letter case unless set up otherwise.
inline constexpr NameCase NATIVE_NAME_CASE =
    IS_WINDOWS || IS_MACOS ? NameCase::Insensitive : NameCase::Sensitive;

// The key under which two compressions count as writing one file: the output's directory
// made absolute (against the working directory) and resolved through the file system as
// far as it exists, symbolic links and ".." included, the rest lexically; then the file
// name as it stands. With NameCase::Insensitive, letters are folded to one case (ASCII,
// Latin, Greek, Cyrillic, Armenian; other text is compared as it is). A directory that
// cannot be resolved (no permission, a name too long) raises nothing: the key is then the
// lexically normal absolute path.
std::string output_guard_key(const std::string& output_path, NameCase name_case = NATIVE_NAME_CASE);

// The output is free, and now held: `lock` keeps every other instance off it until it is
// dropped or the run it is handed to has ended.
struct OutputClaim {
    std::string key; // output_guard_key of the output
    OutputLock lock;
};

// A tool started by this instance or another still writes the output, or another claim on
// it is pending.
struct OutputBeingWritten {};

using OutputClaimResult = std::variant<OutputClaim, OutputBeingWritten, OutputLockFailure>;

// Keeps two tools off one output, since two writers would corrupt it: within this instance
// through the outputs its runs write, across instances through each output's lock.
// Compressions to other outputs may run side by side. One thread alone may use it.
class OutputGuard {
public:
    explicit OutputGuard(NameCase name_case = NATIVE_NAME_CASE) : name_case_(name_case) {}

    // Whether a tool may write `output_path`; a claim that is dropped unused frees it again.
    OutputClaimResult claim(const std::string& output_path);
    // A run of this instance writes the claimed output from now until run_ended, whenever its
    // lock is let go.
    void run_started(const std::string& key);
    void run_ended(const std::string& key);

private:
    NameCase name_case_;
    std::set<std::string> written_;
};

} // namespace brenvik
