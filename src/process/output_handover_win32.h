#pragma once

#include "base/unique_handle_win32.h"
#include "process/output_lock.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <windows.h>

namespace brenvik {

// The program's side of one run's output reader (output_handover.h). The reader is started
// before the tool, with copies of the reading ends of the tool's pipes, of the output's lock
// and of the run's job, and a lifeline to this program; once the tool runs, it is handed the
// tool's process as well, so that it waits for the tool itself and can end it at the time
// limit also where the tool runs outside the job. It reads nothing while the lifeline holds.
// The lifeline carries what the reader is told after its start: the session's reason, then
// the tool's process.
class OutputHandover {
public:
    // Holds no reader. Destroying one that holds a reader breaks the lifeline: the reader
    // reads what is left and ends.
    OutputHandover() = default;

    // Starts `reader` for the pipes' reading ends `output` and `error`, what `held` holds,
    // the run's `deadline` and the run's `job`, where there is one (ended at the deadline).
    // Once this program is gone, the reader holds back the end of the session while the
    // tool runs, giving `session_reason` (UTF-8; where empty, a reason that names no file).
    // Gives the reason when the reader cannot be started.
    static std::variant<OutputHandover, std::string>
    start(const std::string& reader, HANDLE output, HANDLE error, const OutputLock& held,
          std::chrono::steady_clock::time_point deadline, std::optional<HANDLE> job,
          std::string_view session_reason);

    // Hands the reader a copy of `tool_process` that lets it wait for the tool, end it and
    // ask after it, and tells it the copy's number over the lifeline. Allocates nothing, as
    // the tool runs already. Gives the system's error code when the reader could not be
    // handed the tool.
    std::optional<DWORD> tool_started(HANDLE tool_process);

private:
    OutputHandover(HANDLE reader, HANDLE lifeline) : reader_(reader), lifeline_(lifeline) {}

    // Writes `bytes` on the lifeline; gives the system's error code where that fails.
    std::optional<DWORD> send(std::string_view bytes);

    UniqueHandle reader_;
    UniqueHandle lifeline_;
};

} // namespace brenvik
