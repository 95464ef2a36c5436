/*
 * Lets one holder at a time own a key, by an exclusive flock on a file in a directory private to
 * the user. Taking gives nothing when the key is held elsewhere, and a lock without a descriptor
 * when the file or its directory cannot be had, so callers can tell "busy" from "no locking here".
 * Closing the descriptor gives up this holder's share.
 */
#include "tools/output_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brenvik {

namespace {

// A directory that this user alone owns and may enter, or nothing.
std::optional<std::string> private_directory(const std::string& path) {
    // An existing directory is accepted here only because the checks below decide whether it will
    // do.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    struct stat status {};
    // lstat does not follow a symbolic link, so a link fails S_ISDIR. Mode 0750 fails too: 0750 &
    // 0077 leaves 0050.
    if (lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != geteuid() || (status.st_mode & 0077) != 0) {
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> lock_directory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        if (auto own = private_directory(std::string(runtime) + "/brenvik")) {
            return own;
        }
    }
    return private_directory("/tmp/brenvik-" + std::to_string(geteuid()));
}

} // namespace

OutputLock::~OutputLock() {
    if (end_) {
        close(*end_);
    }
}

std::optional<OutputLock> OutputLock::take(const std::string& key) {
    const std::optional<std::string> directory = lock_directory();
    if (!directory) {
        return OutputLock();
    }
    const std::string path = *directory + "/" + output_lock_name(key);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return OutputLock();
    }
    // flock belongs to the open file, which the output reader shares once it is handed over.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        // Read errno before close, which may overwrite it.
        const bool busy = errno == EWOULDBLOCK;
        close(fd);
        return busy ? std::nullopt : std::optional<OutputLock>(OutputLock());
    }
    return OutputLock(fd);
}

} // namespace brenvik
