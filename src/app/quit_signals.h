#pragma once

#include <QObject>
#include <functional>

namespace brenvik {

// A signal sent to the program alone that would end it (POSIX: SIGTERM from kill or a
// service manager, SIGINT, SIGHUP at log-out) ends it as Quit does instead: `quit` runs on
// the UI thread and every event loop ends, so that the window closes as it does for Quit
// (a box open at that moment included). Windows sends no such signals but WM_CLOSE to the
// window, which Qt leaves unanswered while a box is open: then too `quit` runs and every
// event loop ends.
class QuitSignals {
public:
    QuitSignals(QObject* context, std::function<void()> quit);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Once the program is done: if one of those signals quit it,
    // ends the process by that signal with its default action, as the sender expects;
    // otherwise returns.
    void end_as_signalled() const;
};

} // namespace brenvik
