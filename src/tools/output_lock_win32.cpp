#include "tools/output_lock.h"

#include <string>
#include <windows.h>

namespace brenvik {

OutputLock::~OutputLock() {
    if (end_) {
        CloseHandle(*end_);
    }
}

// A named event in the session: it exists for as long as any process holds a handle to it.
std::optional<OutputLock> OutputLock::take(const std::string& key) {
    const std::string name = "Local\\" + output_lock_name(key);
    const std::wstring wide(name.begin(), name.end());
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, wide.c_str());
    if (event == nullptr) {
        return OutputLock();
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(event);
        return std::nullopt;
    }
    return OutputLock(event);
}

} // namespace brenvik
