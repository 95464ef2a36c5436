/*
 * Builds the tools' file names from their keys once, during static initialization, so another
 * source file's static initializer must not count on them being set.
 */
#include "tools/tool_names.h"

namespace brenvik {

std::string _tool_name(std::string_view base, bool is_windows) {
    std::string name(base);
    if (is_windows) {
        name += ".exe";
    }
    return name;
}

const std::string TOOL_CHDMAN = _tool_name(KEY_CHDMAN);
const std::string TOOL_ZISO = _tool_name(KEY_ZISO);
const std::string TOOL_MAXCSO = _tool_name(KEY_MAXCSO);
const std::string TOOL_BIN2ISO = _tool_name(KEY_BIN2ISO);

} // namespace brenvik
