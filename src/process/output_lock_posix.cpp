/*
 * Takes an output's lock as an exclusive flock on a file named by output_lock_name, in a directory
 * checked to be the user's own. take settles the directory first, then opens or creates the file
 * and asks for the lock without waiting. The descriptor kept in the returned OutputLock is what
 * holds it.
 */
#include "process/output_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <variant>

namespace brenvik {

namespace {

OutputLockFailure failure(const std::string& what, int error) {
    return {what + ": " + std::generic_category().message(error)};
}

// A directory that this user alone owns and may enter.
std::variant<std::string, OutputLockFailure> private_directory(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return failure(path, errno);
    }
    struct stat status {};
    // lstat does not follow a symbolic link, so a link at this path fails the directory test. Mode
    // 0750 fails too, since 0750 & 0077 is 0050.
    if (lstat(path.c_str(), &status) != 0) {
        return failure(path, errno);
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != geteuid() || (status.st_mode & 0077) != 0) {
        return OutputLockFailure{path + " is not a directory that only this user may enter."};
    }
    return path;
}

// An unset or relative XDG_RUNTIME_DIR, or a refusal there, leads to /tmp; only a refusal in /tmp
// is reported.
std::variant<std::string, OutputLockFailure> lock_directory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        auto own = private_directory(std::string(runtime) + "/brenvik");
        if (std::holds_alternative<std::string>(own)) {
            return own;
        }
    }
    return private_directory("/tmp/brenvik-" + std::to_string(geteuid()));
}

} // namespace

OutputLockResult OutputLock::take(const std::string& key) {
    std::variant<std::string, OutputLockFailure> directory = lock_directory();
    if (auto* refused = std::get_if<OutputLockFailure>(&directory)) {
        return std::move(*refused);
    }
    const std::string path = std::get<std::string>(directory) + "/" + output_lock_name(key);
    OwnedEnd file(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file.valid()) {
        return failure(path, errno);
    }
    // flock belongs to the open file, which the run's output reader shares.
    while (flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno == EWOULDBLOCK) {
            return OutputLockBusy{};
        }
        return failure(path, errno);
    }
    // The file stays on disk: were it removed while held, another instance could create and lock a
    // new one under the same name.
    return OutputLock(file.release());
}

} // namespace brenvik
