#pragma once

#include <QPlainTextEdit>
#include <QStringList>

namespace brenvik {

// The log area: read-only for the user, appended to by the program only. Each message is
// one line of the log; the view follows the end after every append.
class LogView final : public QPlainTextEdit {
public:
    explicit LogView(QWidget* parent = nullptr);

    // Appends the messages as consecutive lines in one insertion.
    void append_lines(const QStringList& messages);

    // Every line appended so far, in order.
    QStringList lines() const;

    QSize sizeHint() const override;

private:
    qsizetype line_count_ = 0;
};

} // namespace brenvik
