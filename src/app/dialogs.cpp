#include "app/dialogs.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QSpacerItem>
#include <QStyle>

namespace brenvik {

int width_for_title(const QWidget& window, const QString& title) {
    QFont title_font = window.font();
    title_font.setBold(true);
    const QStyle* const style = window.style();
    // A title bar's buttons and icon are about as wide as the bar is high.
    const int button = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    const int frame = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    return QFontMetrics(title_font).horizontalAdvance(title) + 4 * button + 2 * frame;
}

// QMessageBox sizes itself for its text and ignores a minimum width, so a short question made
// a box too narrow for its title, which a window manager then cut ("Confirm C…pression"). A
// spacer across the box's grid holds it open for the title.
std::unique_ptr<QMessageBox> message_box(QWidget* parent, QMessageBox::Icon icon,
                                         const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons) {
    auto box = std::make_unique<QMessageBox>(icon, title, text, buttons, parent);
    if (auto* const grid = qobject_cast<QGridLayout*>(box->layout())) {
        grid->addItem(new QSpacerItem(width_for_title(*box, title), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}

void QtDialogs::information(const QString& title, const QString& text) {
    message_box(parent_, QMessageBox::Information, title, text, QMessageBox::Ok)->exec();
}

void QtDialogs::warning(const QString& title, const QString& text) {
    message_box(parent_, QMessageBox::Warning, title, text, QMessageBox::Ok)->exec();
}

void QtDialogs::error(const QString& text) {
    message_box(parent_, QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok)
        ->exec();
}

bool QtDialogs::question(const QString& title, const QString& text) {
    return message_box(parent_, QMessageBox::Question, title, text,
                       QMessageBox::Yes | QMessageBox::No)
               ->exec() == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::choose_directory(const QString& title, const QString& start_dir) {
    QString chosen = QFileDialog::getExistingDirectory(parent_, title, start_dir);
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen;
}

} // namespace brenvik
