#include "process/output_guard.h"

#include "base/native_path.h"
#include "base/path_form.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace brenvik {

namespace {

// The directory is resolved, the name is not: once the tool has created the output behind
// a symbolic link of that name, resolving it would change the key in the middle of a run.
std::string physical_path(const std::string& text) {
    const auto path = filesystem_path(text);
    if (!path) {
        return normal_path(text);
    }
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(*path, error);
    if (error) {
        absolute = *path;
    }
    const std::filesystem::path dir = absolute.parent_path();
    std::filesystem::path resolved = std::filesystem::weakly_canonical(dir, error);
    if (error) {
        resolved = dir;
    }
    return path_text((resolved / absolute.filename()).lexically_normal());
}

} // namespace

OutputGuardKeyResult output_guard_key(const std::string& output_path, NameCase name_case) {
    std::string key = physical_path(output_path);
    if (name_case == NameCase::Sensitive) {
        return key;
    }
    return fold_name_case(key);
}

OutputClaimResult OutputGuard::claim(const std::string& output_path) {
    OutputGuardKeyResult keyed = output_guard_key(output_path, name_case_);
    if (auto* failure = std::get_if<CaseFoldFailure>(&keyed)) {
        // Without its key the output cannot be told apart from one that another run writes.
        return OutputLockFailure{std::move(failure->description)};
    }
    std::string key = std::get<std::string>(std::move(keyed));
    if (written_.contains(key)) {
        return OutputBeingWritten{};
    }
    OutputLockResult lock = OutputLock::take(key);
    if (auto* held = std::get_if<OutputLock>(&lock)) {
        return OutputClaim{std::move(key), std::move(*held)};
    }
    if (auto* failure = std::get_if<OutputLockFailure>(&lock)) {
        return std::move(*failure);
    }
    return OutputBeingWritten{};
}

void OutputGuard::run_started(const std::string& key) {
    written_.insert(key);
}

void OutputGuard::run_ended(const std::string& key) {
    written_.erase(key);
}

} // namespace brenvik
