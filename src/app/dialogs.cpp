#include "app/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace brenvik {

void QtDialogs::information(const QString& title, const QString& text) {
    QMessageBox::information(parent_, title, text);
}

void QtDialogs::warning(const QString& title, const QString& text) {
    QMessageBox::warning(parent_, title, text);
}

void QtDialogs::error(const QString& text) {
    QMessageBox::critical(parent_, QStringLiteral("Error"), text);
}

bool QtDialogs::question(const QString& title, const QString& text) {
    return QMessageBox::question(parent_, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

std::optional<QString> QtDialogs::choose_directory(const QString& title, const QString& start_dir) {
    QString chosen = QFileDialog::getExistingDirectory(parent_, title, start_dir);
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen;
}

} // namespace brenvik
