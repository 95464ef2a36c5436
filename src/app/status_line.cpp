/*
 * Gives the status line its place in the accessibility tree and sends messages out by two routes.
 * The constructor installs a factory that picks an interface by widget type; announce() then
 * relies on it to present the hidden child as a notification, before handing the same text to the
 * system announcer.
 */
#include "app/status_line.h"

#include "app/system_announcement.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace brenvik {

namespace {

// The notification behind the status line: never shown, only announced.
class Notice final : public QWidget {
public:
    using QWidget::QWidget;
};

class StatusLineAccessible final : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(StatusLine* line)
        : QAccessibleWidget(line, QAccessible::StatusBar) {}

    QString text(QAccessible::Text kind) const override {
        // Reads the label's text at each query, so the name follows the text shown without a
        // second copy to keep in step.
        if (kind == QAccessible::Name) {
            return static_cast<const StatusLine*>(widget())->text();
        }
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* status_line_roles(const QString&, QObject* object) {
    if (auto* line = dynamic_cast<StatusLine*>(object)) {
        return new StatusLineAccessible(line);
    }
    if (auto* notice = dynamic_cast<Notice*>(object)) {
        return new QAccessibleWidget(notice, QAccessible::Notification);
    }
    // Null leaves other objects to the remaining factories and Qt's defaults.
    return nullptr;
}

} // namespace

StatusLine::StatusLine(QWidget* parent)
    : QLabel(parent), notice_(new Notice(this)), announcer_(announce_to_system) {
    QAccessible::installFactory(status_line_roles);
    notice_->hide();
}

void StatusLine::announce(const QString& message) {
    // The name must be in place before the event, which prompts a screen reader to read it.
    notice_->setAccessibleName(message);
    QAccessibleEvent appeared(notice_, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&appeared);
    // Where the system cannot take it, Qt's notification above is all there is.
    static_cast<void>(announcer_(*this, message));
}

} // namespace brenvik
