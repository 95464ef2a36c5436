#pragma once

#include <QAbstractEventDispatcher>
#include <QWidget>
#include <optional>
#include <windows.h>

namespace brenvik {

// How a message reaches the program's native event filters: sent to the window, with a
// place for the answer, or posted, from the event loop, without one.
enum class Delivery { Sent, Posted };

// Gives `message` for `window` to the program's native event filters, as Windows' own
// dispatch gives it to them: the answer of the filter that took it (0 for a posted one), or
// nothing when Qt's own handling would have it.
inline std::optional<qintptr> filtered_message(QWidget& window, UINT message, LPARAM detail = 0,
                                               Delivery delivery = Delivery::Sent) {
    MSG sent{};
    sent.hwnd = reinterpret_cast<HWND>(window.winId());
    sent.message = message;
    sent.lParam = detail;
    qintptr answer = 0;
    if (!QAbstractEventDispatcher::instance()->filterNativeEvent(
            "windows_generic_MSG", &sent, delivery == Delivery::Sent ? &answer : nullptr)) {
        return std::nullopt;
    }
    return answer;
}

} // namespace brenvik
