/*
 * Walks a directory with opendir and readdir and returns its names, or a failure built from errno.
 * An error partway discards the names gathered so far.
 */
#include "browser/directory_reader.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <system_error>

namespace brenvik {

namespace {

ListFailure failure_from(int error) {
    const bool refused = error == EACCES || error == EPERM;
    return {refused ? ListFailure::Kind::PermissionDenied : ListFailure::Kind::Other,
            std::generic_category().message(error)};
}

} // namespace

ListResult list_directory(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        return failure_from(errno);
    }
    std::vector<ListedEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on error; only errno, cleared beforehand, tells
        // the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            break;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            entries.push_back({entry->d_name, std::nullopt});
        }
    }
    // Saved first because closedir may change errno.
    const int read_error = errno;
    ::closedir(dir);
    if (read_error != 0) {
        return failure_from(read_error);
    }
    return entries;
}

} // namespace brenvik
