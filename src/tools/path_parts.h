#pragma once

#include "browser/path_form.h"

#include <string>
#include <string_view>

namespace brenvik {

// A path cut at its last separator. `dir` keeps its root ("/" for "/x", "C:\" for "C:\x",
// "C:" for "C:x") and is "" for a bare name; `name` is what follows the separator.
struct PathParts {
    std::string dir;
    std::string name;
};
PathParts split_last_component(std::string_view path, PathStyle style);

bool is_path_separator(char c, PathStyle style);

} // namespace brenvik
