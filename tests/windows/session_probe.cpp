// Plays Windows and other programs towards the real program under wine:
//   session_probe query-end-session
//       sends WM_QUERYENDSESSION to the program's window, as Windows does before log-off,
//       shut-down and an update's restart, prints "allowed" or "refused", and calls the
//       log-off off
//   session_probe hold-lock-name OUTPUT SECONDS
//       holds an object of another kind (a mutex) under the name of OUTPUT's lock for SECONDS,
//       as a program that took the name first would
#include "base/wide_text.h"
#include "process/output_guard.h"
#include "process/output_lock.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <variant>
#include <windows.h>

namespace {

constexpr wchar_t WINDOW_TITLE[] = L"Brenvik Compression Tool";

BOOL CALLBACK find_window(HWND window, LPARAM found) {
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    if (std::wcsncmp(title, WINDOW_TITLE, std::wcslen(WINDOW_TITLE)) == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

int query_end_session() {
    HWND window = nullptr;
    EnumWindows(find_window, reinterpret_cast<LPARAM>(&window));
    if (window == nullptr) {
        std::puts("no window");
        return 2;
    }
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG,
                            10000, &answer) == 0) {
        std::puts("no answer");
        return 2;
    }
    // The probe only asks: Windows then tells every window that the log-off was called off,
    // as it does when a program refused it. Qt holds back keys and clicks until it hears so.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 10000,
                        &ignored);
    std::puts(answer == FALSE ? "refused" : "allowed");
    return 0;
}

int hold_lock_name(const std::wstring& output, int seconds) {
    const brenvik::OutputGuardKeyResult key =
        brenvik::output_guard_key(brenvik::utf8_from_wide(output));
    const auto* key_text = std::get_if<std::string>(&key);
    if (key_text == nullptr) {
        return 2;
    }
    const std::string name = "Local\\" + brenvik::output_lock_name(*key_text);
    const HANDLE mutex =
        CreateMutexW(nullptr, FALSE, std::wstring(name.begin(), name.end()).c_str());
    if (mutex == nullptr) {
        return 2;
    }
    std::puts("holding");
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(seconds) * 1000);
    CloseHandle(mutex);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wcscmp(argv[1], L"query-end-session") == 0) {
        return query_end_session();
    }
    if (argc == 4 && std::wcscmp(argv[1], L"hold-lock-name") == 0) {
        return hold_lock_name(argv[2], _wtoi(argv[3]));
    }
    std::fputs("usage: session_probe query-end-session | hold-lock-name OUTPUT SECONDS\n", stderr);
    return 2;
}
