#include "support/standin.h"

#include <string>
#include <windows.h>

namespace brenvik {

// A path of the build host means nothing to the test under wine, so the stand-in is found
// beside the test program.
const std::filesystem::path& standin_tool_file() {
    static const std::filesystem::path file = [] {
        std::wstring path(32768, L'\0');
        path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
        return std::filesystem::path(path).parent_path() / BRENVIK_STANDIN_TOOL_NAME;
    }();
    return file;
}

bool process_running(std::uint64_t id) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) {
        return false;
    }
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

void end_process(std::uint64_t id) {
    const HANDLE process =
        OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process != nullptr) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
    }
}

} // namespace brenvik
