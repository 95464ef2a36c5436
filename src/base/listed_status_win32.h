#pragma once

#include "base/file_status.h"

#include <optional>
#include <windows.h>

namespace brenvik {

// What a directory search tells of one entry by itself, with the meaning file_status gives
// it: a regular file is neither a directory nor a device. Nothing for a reparse point (a
// symbolic link, a junction): the search describes the link, a file link with size 0,
// while its target decides.
std::optional<FileStatus> listed_status(const WIN32_FIND_DATAW& entry);

} // namespace brenvik
