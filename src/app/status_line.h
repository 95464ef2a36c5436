#pragma once

#include <QLabel>

namespace brenvik {

// The status line at the window's bottom edge. Assistive technology meets it as a status bar
// named by the text it shows, so that a screen reader's "read status bar" finds it; what the
// line announces, a screen reader says without the user going there.
class StatusLine final : public QLabel {
public:
    explicit StatusLine(QWidget* parent = nullptr);

    // Has a screen reader say `message` wherever the user is. Nothing shows: Qt 6.4 has no
    // announcement event, but screen readers speak a notification that appears.
    void announce(const QString& message);

private:
    QWidget* notice_;
};

} // namespace brenvik
