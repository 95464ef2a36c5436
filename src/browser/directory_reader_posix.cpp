#include "browser/directory_reader.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <system_error>

namespace brenvik {

namespace {

std::optional<struct stat> status_of(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info;
}

ListFailure failure_from(int error) {
    const bool refused = error == EACCES || error == EPERM;
    return {refused ? ListFailure::Kind::PermissionDenied : ListFailure::Kind::Other,
            std::generic_category().message(error)};
}

class PosixDirectoryReader final : public DirectoryReader {
public:
    bool is_directory(const std::string& path) const override {
        const auto info = status_of(path);
        return info && S_ISDIR(info->st_mode);
    }

    ListResult list(const std::string& path) const override {
        DIR* dir = ::opendir(path.c_str());
        if (dir == nullptr) {
            return failure_from(errno);
        }
        std::vector<std::string> names;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (entry == nullptr) {
                break;
            }
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.emplace_back(entry->d_name);
            }
        }
        const int read_error = errno;
        ::closedir(dir);
        if (read_error != 0) {
            return failure_from(read_error);
        }
        return names;
    }

    bool is_regular_file(const std::string& path) const override {
        const auto info = status_of(path);
        return info && S_ISREG(info->st_mode);
    }

    std::optional<std::uint64_t> file_size(const std::string& path) const override {
        const auto info = status_of(path);
        if (!info || info->st_size < 0) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(info->st_size);
    }
};

} // namespace

const DirectoryReader& system_directory_reader() {
    static const PosixDirectoryReader reader;
    return reader;
}

} // namespace brenvik
