#include "app/log_view.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <algorithm>
#include <vector>

namespace brenvik {

namespace {
constexpr int NATURAL_COLUMNS = 80;
constexpr int NATURAL_LINES = 4;

// The user state of a block that carries on the line of the block before it.
constexpr int CONTINUED_LINE = 1;

// What the log shows in place of a character that would end a line other than a line feed.
// Inserted text starts a new block at a carriage return (alone or before a line feed), at a
// paragraph separator and at the frame markers U+FDD0 and U+FDD1; a line separator stays in
// its block but breaks the line there and copies as a line feed. A carriage return shows as
// its control picture, so that CR LF reads as U+240D at the end of the line; the others have
// no picture and show as their code point, as in "<U+2028>". Other control characters break
// no line and stay as they are.
QStringView stand_in(QChar c) {
    switch (c.unicode()) {
    case u'\r':
        return u"\u240D";
    case 0x2028:
        return u"<U+2028>";
    case 0x2029:
        return u"<U+2029>";
    case 0xFDD0:
        return u"<U+FDD0>";
    case 0xFDD1:
        return u"<U+FDD1>";
    default:
        return {};
    }
}

bool needs_stand_ins(QStringView line) {
    return std::any_of(line.begin(), line.end(), [](QChar c) { return !stand_in(c).isNull(); });
}

QString with_stand_ins(QStringView line) {
    QString shown;
    shown.reserve(line.size());
    for (const QChar c : line) {
        const QStringView replacement = stand_in(c);
        if (replacement.isNull()) {
            shown.append(c);
        } else {
            shown.append(replacement);
        }
    }
    return shown;
}

// A space Qt may break a line at; a no-break space is none.
bool is_blank(QChar c) {
    return c.isSpace() && c.decompositionTag() != QChar::NoBreak;
}

// Where the block that holds `line` from `from` on ends. When a blank lies in the second half
// of the block, the block ends after it, where Qt would break the line anyway. Without one,
// that half is a run longer than any display line, which Qt breaks anywhere, and the block
// ends between two characters as the user sees them.
qsizetype block_end(QStringView line, qsizetype from) {
    const qsizetype limit = from + LogView::MAX_BLOCK_CHARS;
    if (line.size() <= limit) {
        return line.size();
    }
    const qsizetype half = from + LogView::MAX_BLOCK_CHARS / 2;
    for (qsizetype end = limit; end > half; --end) {
        if (is_blank(line[end - 1]) && !is_blank(line[end])) {
            return end;
        }
    }
    // The finder reads only that half and the character after it, so a huge line costs no
    // more per block than a short one.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line.sliced(half, limit + 1 - half));
    finder.setPosition(limit - half);
    const qsizetype boundary = finder.isAtBoundary() ? limit - half : finder.toPreviousBoundary();
    return boundary > 0 ? half + boundary : limit;
}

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
    // One insertion for all the messages keeps a flood of tool output cheap. The document
    // holds the lines joined by line feeds; the line feed that ends the last line is implied,
    // so an empty first message still counts as a line of its own. The blocks that carry on
    // a line are marked once the text is in, by their number from the block it went into.
    qsizetype size = 0;
    for (const QString& message : messages) {
        size += message.size() + 1;
    }
    QString text;
    text.reserve(size);
    std::vector<int> continued;
    int block = 0;
    bool in_empty_block = !has_lines_;
    const auto add_block = [&](QStringView piece, bool continues) {
        if (!in_empty_block) {
            text += u'\n';
            ++block;
        }
        in_empty_block = false;
        if (continues) {
            continued.push_back(block);
        }
        text += piece;
    };
    const auto add_line = [&](QStringView line) {
        QString shown;
        if (needs_stand_ins(line)) {
            shown = with_stand_ins(line);
            line = shown;
        }
        qsizetype from = 0;
        do {
            const qsizetype end = block_end(line, from);
            add_block(line.sliced(from, end - from), from > 0);
            from = end;
        } while (from < line.size());
    };
    for (const QString& message : messages) {
        const QStringView view(message);
        qsizetype from = 0;
        for (qsizetype feed = view.indexOf(u'\n'); feed >= 0; feed = view.indexOf(u'\n', from)) {
            add_line(view.sliced(from, feed - from));
            from = feed + 1;
        }
        add_line(view.sliced(from));
    }

    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    const int first_block = cursor.blockNumber();
    cursor.insertText(text);
    for (const int offset : continued) {
        document()->findBlockByNumber(first_block + offset).setUserState(CONTINUED_LINE);
    }
    has_lines_ = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QStringList LogView::lines() const {
    QStringList result;
    if (!has_lines_) {
        return result;
    }
    result.reserve(document()->blockCount());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.userState() == CONTINUED_LINE) {
            result.back() += block.text();
        } else {
            result.append(block.text());
        }
    }
    return result;
}

QMimeData* LogView::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* copied = new QMimeData;
    copied->setText(text_between(cursor.selectionStart(), cursor.selectionEnd()));
    return copied;
}

// The text from document position `from` to `to` as shown. The separator before a block lies
// at the position before it, and it reads as a line feed unless the block carries on a line.
QString LogView::text_between(int from, int to) const {
    QString text;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        if (block.position() > from && block.userState() != CONTINUED_LINE) {
            text += u'\n';
        }
        const QString shown = block.text();
        const int start = std::max(from - block.position(), 0);
        const int end = std::min(to - block.position(), static_cast<int>(shown.size()));
        text += QStringView(shown).sliced(start, end - start);
    }
    return text;
}

// One pixel more than the lines and margins: scrolled to the end, QPlainTextEdit counts a
// line as fitting only when it ends above the last pixel row, and would show three lines.
QSize LogView::sizeHint() const {
    const QFontMetrics metrics(font());
    const int frame = 2 * frameWidth();
    const int margins = 2 * static_cast<int>(document()->documentMargin());
    return {metrics.averageCharWidth() * NATURAL_COLUMNS + margins + frame +
                verticalScrollBar()->sizeHint().width(),
            metrics.lineSpacing() * NATURAL_LINES + margins + frame + 1};
}

QSize LogView::minimumSizeHint() const {
    return QPlainTextEdit::minimumSizeHint().boundedTo(sizeHint());
}

} // namespace brenvik
