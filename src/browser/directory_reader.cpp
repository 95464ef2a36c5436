/*
 * Answers a scan's questions from the real file system: listing goes to the platform's
 * list_directory, and the other members each make one file_status call and pick a field from it.
 * An unreadable status turns into false or an empty size, without its reason.
 */
#include "browser/directory_reader.h"

#include "base/file_status.h"

namespace brenvik {

namespace {

class SystemDirectoryReader final : public DirectoryReader {
public:
    bool is_directory(const std::string& path) const override {
        const std::optional<FileStatus> status = file_status(path);
        return status && status->directory;
    }

    ListResult list(const std::string& path) const override { return list_directory(path); }

    bool is_regular_file(const std::string& path) const override {
        const std::optional<FileStatus> status = file_status(path);
        return status && status->regular_file;
    }

    std::optional<std::uint64_t> file_size(const std::string& path) const override {
        const std::optional<FileStatus> status = file_status(path);
        if (!status) {
            return std::nullopt;
        }
        return status->size;
    }
};

} // namespace

const DirectoryReader& system_directory_reader() {
    // Built on the first call and shared by later callers, which works because it holds no state.
    static const SystemDirectoryReader reader;
    return reader;
}

} // namespace brenvik
