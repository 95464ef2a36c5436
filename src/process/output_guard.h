#pragma once

#include "process/name_case.h"
#include "process/output_lock.h"

#include <set>
#include <string>
#include <variant>

namespace brenvik {

// The key under which two compressions count as writing one file: the output's directory
// made absolute (against the working directory) and resolved through the file system as
// far as it exists, symbolic links and ".." included, the rest lexically; then the file
// name as it stands. With NameCase::Insensitive, its letters are then put in one case as the
// platform's file system compares them (fold_name_case). A directory that cannot be resolved
// (no permission, a name too long) raises nothing: the key is then the lexically normal
// absolute path. Only a failed change of case leaves no key.
using OutputGuardKeyResult = CaseFoldResult;
OutputGuardKeyResult output_guard_key(const std::string& output_path,
                                      NameCase name_case = NATIVE_NAME_CASE);

// The output is free, and now held: `lock` keeps every other instance off it until it is
// dropped or the run it is handed to has ended.
struct OutputClaim {
    std::string key; // output_guard_key of the output
    OutputLock lock;
};

// A tool started by this instance or another still writes the output, or another claim on
// it is pending.
struct OutputBeingWritten {};

// OutputLockFailure also stands for a key that could not be made: either way nothing may be
// started on the output.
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
