#pragma once

#include "base/unique_handle_win32.h"

#include <string>
#include <variant>
#include <vector>
#include <windows.h>

namespace brenvik {

// What a started program gets as its standard input, output and error; null for none.
struct StandardHandles {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    HANDLE error = nullptr;
};

// A started program, and whether it runs in the job it was to be started in.
struct StartedProcess {
    UniqueHandle process;
    bool in_job = false;
};

// Starts `program` (a name without a directory is the file in the working directory: no PATH
// search, no ".exe" appended) with the command line `line`, which Windows may change in
// place, without a console window. It inherits its standard handles and `inherited`, and no
// other handle of this process: otherwise it would inherit every inheritable handle, the
// pipe ends of runs started at the same moment among them, and those runs would then wait
// for it too. With a `job`, the process is in it from its first instruction, so that
// whatever it starts is in it too; where the job refuses it, it is started once more
// outside the job. Gives the process, or the system's error code.
std::variant<StartedProcess, DWORD> start_process(const std::wstring& program, std::wstring& line,
                                                  const StandardHandles& standard,
                                                  std::vector<HANDLE> inherited = {},
                                                  HANDLE job = nullptr);

} // namespace brenvik
