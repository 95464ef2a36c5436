/*
 * Supplies the tool's system calls on POSIX and the entry point, which hands argv to run()
 * unchanged. Output to streams, files and numbered descriptors goes through one loop that finishes
 * partial writes, so success means that every byte was accepted. The standard descriptors are
 * shared by the whole process: once release_streams has repointed them, later stream writes reach
 * the null device, while a copy started earlier still holds the old targets.
 */
#include "standin_tool.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace brenvik::standin {
namespace {

bool write_all(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            // A signal arrived before any byte was written, so the same bytes are tried again.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

bool write_stream(Stream stream, std::string_view bytes) {
    return write_all(stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO, bytes);
}

bool write_file(const std::string& path, std::string_view contents) {
    // Close-on-exec, so that a copy started meanwhile does not hold it.
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        return false;
    }
    const bool written = write_all(descriptor, contents);
    // Closing comes first in the condition, so the descriptor is closed even after a failed write.
    return close(descriptor) == 0 && written;
}

void exit_with(std::uint32_t code) {
    // _Exit runs no exit handlers and flushes no stdio buffers. Of the code, 256 becomes 0 and
    // 4294967295 becomes 255.
    std::_Exit(static_cast<int>(code & 0xFF));
}

std::uint64_t own_process_id() {
    return static_cast<std::uint64_t>(getpid());
}

bool start_copy(const std::string& own_path, const std::vector<std::string>& arguments) {
    // The pointers borrow from own_path and arguments, which outlive the call; the list must end
    // in a null pointer.
    std::vector<char*> vector = {const_cast<char*>(own_path.c_str())};
    for (const std::string& argument : arguments) {
        vector.push_back(const_cast<char*>(argument.c_str()));
    }
    vector.push_back(nullptr);
    pid_t copy = 0;
    return posix_spawn(&copy, own_path.c_str(), nullptr, nullptr, vector.data(), environ) == 0;
}

bool release_streams() {
    const int null_device = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_device < 0) {
        return false;
    }
    // Duplicates made by dup2 do not carry close-on-exec, so copies started later inherit them.
    const bool released = dup2(null_device, STDOUT_FILENO) == STDOUT_FILENO &&
                          dup2(null_device, STDERR_FILENO) == STDERR_FILENO;
    close(null_device);
    return released;
}

bool write_to(std::uint64_t number) {
    // Without the bound, 4294967297 would be cut to descriptor 1.
    return number <= INT_MAX && write_all(static_cast<int>(number), "leak");
}

std::optional<std::vector<std::uint64_t>> open_descriptors() {
    DIR* const listing = opendir("/dev/fd");
    if (listing == nullptr) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> descriptors;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        // Skips "." and ".." as well as the descriptor that this listing itself opened.
        if (name.find_first_not_of("0123456789") == std::string::npos &&
            std::stoi(name) != dirfd(listing)) {
            descriptors.push_back(std::stoull(name));
        }
    }
    closedir(listing);
    std::sort(descriptors.begin(), descriptors.end());
    return descriptors;
}

std::string describe_input() {
    struct stat input {};
    if (fstat(STDIN_FILENO, &input) != 0) {
        return errno == EBADF ? "closed" : "something else";
    }
    struct stat null_device {};
    // Comparing device numbers recognises the null device whatever path it was opened by.
    const bool is_null = stat("/dev/null", &null_device) == 0 && S_ISCHR(input.st_mode) &&
                         input.st_rdev == null_device.st_rdev;
    return is_null ? "null device" : "something else";
}

bool write_into_broken_pipe() {
    int ends[2];
    if (pipe(ends) != 0) {
        return false;
    }
    close(ends[0]);
    const bool written = write(ends[1], "x", 1) == 1;
    close(ends[1]);
    return written;
}

} // namespace brenvik::standin

int main(int argc, char** argv) {
    return brenvik::standin::run({argv, argv + argc});
}
