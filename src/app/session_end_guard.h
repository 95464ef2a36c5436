#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace brenvik {

// Ending the session (log-out, shut-down, the restart of an update) or sleeping while a tool
// writes an image would leave a partial image under its final name. While any compression of
// this window runs, the guard asks the system to wait and names the output; with none it
// asks nothing, and the session ends at once. Where the system offers no way to ask (no
// desktop portal answers), the program goes on without it.
class SessionEndGuard {
public:
    explicit SessionEndGuard(QWidget& window);
    ~SessionEndGuard();
    SessionEndGuard(const SessionEndGuard&) = delete;
    SessionEndGuard& operator=(const SessionEndGuard&) = delete;

    // A compression started; `reason` says what ending now would spoil.
    void run_started(const QString& reason);
    void run_ended();

    // The reason the system was given while the guard holds, empty while it does not.
    const QString& reason() const { return reason_; }

private:
    struct Native;

    // What the platform does when the first run starts and when the last run has ended.
    void hold(const QString& reason);
    void let_go();

    std::unique_ptr<Native> native_;
    int runs_ = 0;
    QString reason_;
};

// The reason given while `source_name` is compressed to `output_name`.
QString session_end_reason(const QString& source_name, const QString& output_name);

} // namespace brenvik
