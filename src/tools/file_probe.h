#pragma once

#include <optional>
#include <string>

// The file-system questions the tool search asks the host. Paths are in the host's own
// form; relative paths are taken against the process's working directory.
namespace brenvik::file_probe {

// An existing regular file, symbolic links followed.
bool is_regular_file(const std::string& path);

// A regular file (links followed) that this process may execute. Where the system has no
// executable permission, the same as is_regular_file.
bool is_executable_file(const std::string& path);

// The absolute path with every symbolic link resolved, or nothing when `path` does not
// exist or cannot be resolved.
std::optional<std::string> resolved_path(const std::string& path);

// The process's working directory, or nothing when it cannot be named.
std::optional<std::string> working_directory();

// The path this program was started by, exactly: POSIX hands it over as argv[0]'s bytes
// (empty when the launcher gave no argv[0]); Windows hands argv over in the ANSI code page,
// so there it comes from the wide command line, as UTF-8.
std::string program_path(const char* argv0);

// The PATH environment variable, or nothing when it is unset.
std::optional<std::string> search_path_variable();

} // namespace brenvik::file_probe
