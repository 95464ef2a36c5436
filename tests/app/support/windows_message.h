#pragma once

#include <QAbstractEventDispatcher>
#include <QWidget>
#include <optional>
#include <windows.h>

namespace brenvik {

// Gives `message` for `window` to the program's native event filters, as Windows' own
// dispatch gives it to them: the answer of the filter that took it, or nothing when Qt's
// own handling would have it.
inline std::optional<qintptr> filtered_message(QWidget& window, UINT message, LPARAM detail = 0) {
    MSG sent{};
    sent.hwnd = reinterpret_cast<HWND>(window.winId());
    sent.message = message;
    sent.lParam = detail;
    qintptr answer = 0;
    if (!QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &sent,
                                                                 &answer)) {
        return std::nullopt;
    }
    return answer;
}

} // namespace brenvik
