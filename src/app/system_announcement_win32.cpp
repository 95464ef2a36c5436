/*
 * Raises a UI Automation notification for a window through functions looked up at run time. The
 * library and both pointers are resolved once and kept in statics; a missing piece gives false
 * before a string is allocated.
 */
#include "app/system_announcement.h"

#include <QWidget>
#include <windows.h>
// The COM headers need windows.h first.
#include <oleauto.h>
#include <uiautomationcore.h>

namespace brenvik {

namespace {

// UiaRaiseNotificationEvent and its values, which Windows 10 1709 brought; looked up when
// needed, so that an older system or wine, which lack it, goes on without.
constexpr int NOTIFICATION_KIND_ACTION_COMPLETED = 2;
constexpr int NOTIFICATION_PROCESSING_IMPORTANT_MOST_RECENT = 1;
using RaiseNotification = HRESULT(WINAPI*)(IRawElementProviderSimple*, int, int, BSTR, BSTR);
using HostProvider = HRESULT(WINAPI*)(HWND, IRawElementProviderSimple**);

// Null from GetProcAddress stays null for the caller to test. The type named must match the real
// signature, as the cast checks nothing.
template <typename Function> Function function_in(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

bool announce_to_system(QWidget& window, const QString& text) {
    // Only the system directory is searched, so a library of this name beside the program is not
    // picked up. The handle is never freed, because the pointers below lead into it.
    static const HMODULE automation =
        LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (automation == nullptr) {
        return false;
    }
    static const auto raise =
        function_in<RaiseNotification>(automation, "UiaRaiseNotificationEvent");
    static const auto host = function_in<HostProvider>(automation, "UiaHostProviderFromHwnd");
    if (raise == nullptr || host == nullptr) {
        return false;
    }
    IRawElementProviderSimple* provider = nullptr;
    // The provider is asked of the top-level window, even when a child such as the status line is
    // passed in.
    if (FAILED(host(reinterpret_cast<HWND>(window.window()->winId()), &provider)) ||
        provider == nullptr) {
        return false;
    }
    const BSTR spoken = SysAllocString(reinterpret_cast<const OLECHAR*>(text.utf16()));
    const BSTR activity = SysAllocString(L"brenvik.run-ended");
    const HRESULT raised = raise(provider, NOTIFICATION_KIND_ACTION_COMPLETED,
                                 NOTIFICATION_PROCESSING_IMPORTANT_MOST_RECENT, spoken, activity);
    // The strings and the provider reference belong to this function, so they are released whether
    // or not the raise succeeded.
    SysFreeString(spoken);
    SysFreeString(activity);
    provider->Release();
    return SUCCEEDED(raised);
}

} // namespace brenvik
