/*
 * Answers the tool search's questions through POSIX calls, copying each result into a string the
 * caller owns.
 */
#include "tools/file_probe.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace brenvik::file_probe {

bool is_executable_file(const std::string& path) {
    // The execute bit on a directory means it may be searched, so access alone would accept
    // directories.
    return is_regular_file(path) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> resolved_path(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, so it has to be released
    // with free.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

std::string program_path(const char* argv0) {
    return argv0 != nullptr ? argv0 : "";
}

std::optional<std::string> working_directory() {
    std::string buffer(256, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return std::nullopt;
        }
        // ERANGE means the path did not fit: 256 bytes become 512, then 1024.
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    return buffer;
}

std::optional<std::string> search_path_variable() {
    const char* value = std::getenv("PATH");
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

} // namespace brenvik::file_probe
