#pragma once

#include <QLabel>
#include <functional>

namespace brenvik {

// Says a text through the system's own notification where Qt's does not reach screen
// readers (announce_to_system); tests put a recorder in its place.
using SystemAnnouncer = std::function<bool(QWidget& window, const QString& text)>;

// The status line at the window's bottom edge. Assistive technology meets it as a status bar
// named by the text it shows, so that a screen reader's "read status bar" finds it; what the
// line announces, a screen reader says without the user going there.
class StatusLine final : public QLabel {
public:
    explicit StatusLine(QWidget* parent = nullptr);

    // Has a screen reader say `message` wherever the user is. Nothing shows: Qt 6.4 has no
    // announcement event, but screen readers speak a notification that appears.
    void announce(const QString& message);

    void set_system_announcer(SystemAnnouncer announcer) { announcer_ = std::move(announcer); }

private:
    QWidget* notice_;
    SystemAnnouncer announcer_;
};

} // namespace brenvik
