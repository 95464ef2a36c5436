#pragma once

#include <QPlainTextEdit>
#include <QStringList>

class QMimeData;

namespace brenvik {

// The log area: read-only for the user, appended to by the program only. Each message is
// one line of the log, or several where it holds line feeds; the view follows the end after
// every append.
class LogView final : public QPlainTextEdit {
public:
    // The most characters one text block holds. Qt lays out a whole block at once, and a run
    // without a break opportunity costs it time quadratic in the run's length, so a longer
    // line is kept in consecutive blocks that read, copy and count as the one line.
    static constexpr qsizetype MAX_BLOCK_CHARS = 4096;

    explicit LogView(QWidget* parent = nullptr);

    // Appends the messages in one insertion, each as if followed by a line feed. A line feed
    // is the only line break: the other characters Qt would break a line at are shown as
    // visible stand-ins instead.
    void append_lines(const QStringList& messages);

    // Every line of the log as shown, in order.
    QStringList lines() const;

    QSize sizeHint() const override;
    // Never above the natural size: the scroll area's own minimum would make the log taller
    // than its four lines.
    QSize minimumSizeHint() const override;

protected:
    // Copies the selected text as shown, with a line feed only where a line of the log ends.
    QMimeData* createMimeDataFromSelection() const override;

private:
    QString text_between(int from, int to) const;

    bool has_lines_ = false;
};

} // namespace brenvik
