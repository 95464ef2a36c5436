#include "app/log_view.h"

#include <QScrollBar>
#include <QTextCursor>

namespace brenvik {

namespace {
constexpr int NATURAL_COLUMNS = 80;
constexpr int NATURAL_LINES = 4;
} // namespace

LogView::LogView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void LogView::append_lines(const QStringList& messages) {
    if (messages.isEmpty()) {
        return;
    }
    // The document holds the lines joined by line feeds; the line feed that ends the last
    // line is implied, so an empty first message still counts as a line of its own.
    QString text = messages.join(QLatin1Char('\n'));
    if (line_count_ > 0) {
        text.prepend(QLatin1Char('\n'));
    }
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    line_count_ += messages.size();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QStringList LogView::lines() const {
    if (line_count_ == 0) {
        return {};
    }
    return toPlainText().split(QLatin1Char('\n'));
}

QSize LogView::sizeHint() const {
    const QFontMetrics metrics(font());
    const int frame = 2 * frameWidth();
    const int margins = 2 * static_cast<int>(document()->documentMargin());
    return {metrics.averageCharWidth() * NATURAL_COLUMNS + margins + frame +
                verticalScrollBar()->sizeHint().width(),
            metrics.lineSpacing() * NATURAL_LINES + margins + frame};
}

} // namespace brenvik
