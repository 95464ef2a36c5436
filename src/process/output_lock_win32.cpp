#include "base/wide_text.h"
#include "process/output_lock.h"

#include <string>
#include <windows.h>

namespace brenvik {

// A named event in the session: it exists for as long as any process holds a handle to it.
// The handle is inheritable so that the tool can be given it (processes are only ever
// started with an explicit list of the handles they inherit).
OutputLockResult OutputLock::take(const std::string& key) {
    const std::string name = "Local\\" + output_lock_name(key);
    const std::wstring wide(name.begin(), name.end());
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, wide.c_str());
    if (event == nullptr) {
        // Another kind of object under the name, or one this user may not open: whoever
        // made it may be writing the output.
        return OutputLockFailure{system_message(GetLastError())};
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(event);
        return OutputLockBusy{};
    }
    return OutputLock(event);
}

} // namespace brenvik
