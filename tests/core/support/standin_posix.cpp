#include "support/standin.h"

#include <csignal>
#include <sys/types.h>

namespace brenvik {

const std::filesystem::path& standin_tool_file() {
    static const std::filesystem::path file = BRENVIK_STANDIN_TOOL_PATH;
    return file;
}

bool process_running(std::uint64_t id) {
    // Id 0 would ask about the whole process group.
    return id != 0 && kill(static_cast<pid_t>(id), 0) == 0;
}

void end_process(std::uint64_t id) {
    if (id != 0) {
        kill(static_cast<pid_t>(id), SIGKILL);
    }
}

} // namespace brenvik
