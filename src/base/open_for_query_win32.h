#pragma once

#include "base/unique_handle_win32.h"

#include <string>

namespace brenvik {

// `path` (UTF-8) opened only to ask about it: no access is asked for, so files that others
// hold open without sharing can still be examined, and directories open too (backup
// semantics). Holds nothing when the path is empty, not UTF-8 or cannot be opened.
UniqueHandle open_for_query(const std::string& path);

} // namespace brenvik
