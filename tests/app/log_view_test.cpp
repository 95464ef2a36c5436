// The log view: what a message shows as, line by line, and how a very long line is held,
// broken on screen and copied.

#include "app/log_view.h"
#include "support/test_main.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

using namespace brenvik;

namespace {

// The text of every display line of the log, block after block.
QStringList display_lines(const LogView& view) {
    QStringList shown;
    QAbstractTextDocumentLayout* layout = view.document()->documentLayout();
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        // Asking for the block's rectangle lays the block out as the view would.
        layout->blockBoundingRect(block);
        const QString text = block.text();
        const QTextLayout* lines = block.layout();
        for (int i = 0; i < lines->lineCount(); ++i) {
            shown.append(text.mid(lines->lineAt(i).textStart(), lines->lineAt(i).textLength()));
        }
    }
    return shown;
}

QStringList block_texts(const LogView& view) {
    QStringList texts;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        texts.append(block.text());
    }
    return texts;
}

// What the user gets from Ctrl+A and Ctrl+C on the log; nothing when there is nothing to
// select.
QString copy_all(LogView& view) {
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    return QGuiApplication::clipboard()->text();
}

// What the user gets from copying the text between two document positions.
QString copy_between(LogView& view, int from, int to) {
    QTextCursor cursor(view.document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    view.setTextCursor(cursor);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    return QGuiApplication::clipboard()->text();
}

QString repeated(const QString& piece, qsizetype length) {
    QString text;
    while (text.size() < length) {
        text += piece;
    }
    text.truncate(length);
    return text;
}

// A line of dots, as a progress bar prints it, with a blank as every `every`th character
// (none when 0).
QString dots(qsizetype length, qsizetype every = 0) {
    QString line(length, QLatin1Char('.'));
    for (qsizetype i = every - 1; every > 0 && i < length; i += every) {
        line[i] = QLatin1Char(' ');
    }
    return line;
}

} // namespace

class LogViewTest : public QObject {
    Q_OBJECT

private slots:
    void each_message_shows_as_its_lines_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("plain") << "Selected: game.iso" << QStringList{"Selected: game.iso"};
        QTest::newRow("empty") << "" << QStringList{""};
        QTest::newRow("line feed") << "two\nlines" << QStringList{"two", "lines"};
        QTest::newRow("line feeds at both ends") << "\nx\n" << QStringList{"", "x", ""};
        QTest::newRow("carriage return")
            << "Selected: a\rb.iso" << QStringList{QStringLiteral("Selected: a\u240Db.iso")};
        QTest::newRow("CR LF") << "a\r\nb" << QStringList{QStringLiteral("a\u240D"), "b"};
        QTest::newRow("LF CR") << "a\n\rb" << QStringList{"a", QStringLiteral("\u240Db")};
        QTest::newRow("carriage returns only")
            << "\r\r" << QStringList{QStringLiteral("\u240D\u240D")};
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << QStringList{"a<U+2028>b"};
        QTest::newRow("paragraph separator")
            << QStringLiteral("a\u2029b") << QStringList{"a<U+2029>b"};
        QTest::newRow("frame markers")
            << QStringLiteral("a\uFDD0b\uFDD1c") << QStringList{"a<U+FDD0>b<U+FDD1>c"};
        QTest::newRow("every break at once")
            << QStringLiteral("1\r2\u20283\u20294\uFDD05\uFDD16\r\n7")
            << QStringList{QStringLiteral("1\u240D2<U+2028>3<U+2029>4<U+FDD0>5<U+FDD1>6\u240D"),
                           "7"};
        // Qt breaks no line at these; they stay as they came.
        const QString controls = QStringLiteral("a\tb\vc\fd") + QChar(0) + QStringLiteral("e") +
                                 QChar(0x85) + QStringLiteral("f\x1c\x1d\x1eg") + QChar(0xA0) +
                                 QStringLiteral("h") + QChar(0xFEFF) + QChar(0xFFFC) +
                                 QStringLiteral("\u240D");
        QTest::newRow("controls that break no line") << controls << QStringList{controls};
    }
    void each_message_shows_as_its_lines() {
        QFETCH(QString, message);
        QFETCH(QStringList, shown);
        LogView view;
        view.resize(800, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        view.append_lines({message});
        QCOMPARE(view.lines(), shown);
        QCOMPARE(view.document()->blockCount(), shown.size());
        QCOMPARE(block_texts(view), shown);
        // Wide enough for every line: each shows as one display line.
        QCOMPARE(display_lines(view), shown);
        QCOMPARE(copy_all(view), shown.join(QLatin1Char('\n')));

        // The same message after others stays the same lines.
        view.append_lines({QStringLiteral("next"), message});
        QCOMPARE(view.lines(), shown + QStringList{"next"} + shown);
    }

    void appends_add_lines_in_order() {
        LogView view;
        QCOMPARE(view.lines(), QStringList());
        view.append_lines({});
        QCOMPARE(view.lines(), QStringList());
        view.append_lines({QString()});
        QCOMPARE(view.lines(), QStringList{""});
        view.append_lines({QStringLiteral("a\rb"), QStringLiteral("c\nd")});
        view.append_lines({});
        view.append_lines({QString(), QStringLiteral("e")});
        const QStringList expected{"", QStringLiteral("a\u240Db"), "c", "d", "", "e"};
        QCOMPARE(view.lines(), expected);
        QCOMPARE(view.document()->blockCount(), expected.size());
    }

    void a_long_line_is_kept_whole_and_breaks_at_blanks_data() {
        QTest::addColumn<QString>("line");
        QTest::newRow("dots without a blank") << dots(100000);
        QTest::newRow("dots with a blank every 80") << dots(100000, 80);
        QTest::newRow("dots with a blank every 3000") << dots(100000, 3000);
        QTest::newRow("words around a run without blanks")
            << repeated(QStringLiteral("word "), 20000) + dots(30000) +
                   repeated(QStringLiteral(" word"), 20000);
        QTest::newRow("accented letters without a blank")
            << QStringLiteral("x") + repeated(QStringLiteral("e\u0301"), 50000);
        QTest::newRow("emoji without a blank")
            << QStringLiteral("x") + repeated(QStringLiteral("\U0001F600"), 50000);
    }
    void a_long_line_is_kept_whole_and_breaks_at_blanks() {
        QFETCH(QString, line);
        LogView view;
        view.resize(600, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        view.append_lines({line});
        QCOMPARE(view.lines(), QStringList{line});
        QCOMPARE(copy_all(view), line);

        // Qt lays out no more than this at once, whatever the line.
        const QStringList blocks = block_texts(view);
        QVERIFY(blocks.size() > 1);
        for (const QString& block : blocks) {
            QVERIFY(block.size() <= LogView::MAX_BLOCK_CHARS);
        }
        for (qsizetype i = 1; i < blocks.size(); ++i) {
            const QChar first = blocks[i].front();
            QVERIFY2(!first.isLowSurrogate() && !first.isMark(),
                     qPrintable(QStringLiteral("block %1 starts inside a character").arg(i)));
        }

        // On screen the line breaks after a blank, or inside a run without blanks too long to
        // fit on a display line.
        const QStringList shown = display_lines(view);
        QCOMPARE(shown.join(QString()), line);
        qsizetype widest = 0;
        for (const QString& display_line : shown) {
            widest = std::max(widest, display_line.size());
        }
        qsizetype end = 0;
        for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
            end += shown[i].size();
            if (line[end - 1] == QLatin1Char(' ')) {
                continue;
            }
            const qsizetype run_start = line.lastIndexOf(QLatin1Char(' '), end - 1) + 1;
            const qsizetype blank_after = line.indexOf(QLatin1Char(' '), end);
            const qsizetype run_end = blank_after < 0 ? line.size() : blank_after;
            QVERIFY2(run_end - run_start > widest,
                     qPrintable(QStringLiteral("display line %1 ends inside a word: %2")
                                    .arg(i)
                                    .arg(shown[i].right(20))));
        }
    }

    void a_long_line_among_others_copies_as_it_shows() {
        LogView view;
        const QString line = dots(20000, 100);
        view.append_lines({QStringLiteral("before")});
        view.append_lines({line, QStringLiteral("after")});
        view.append_lines({QStringLiteral("next\rline")});
        const QString next = QStringLiteral("next\u240Dline");
        QCOMPARE(view.lines(), (QStringList{"before", line, "after", next}));
        QCOMPARE(copy_all(view),
                 QStringLiteral("before\n") + line + QStringLiteral("\nafter\n") + next);

        // The line's first two blocks; the position between them separates no lines.
        const QTextBlock first = view.document()->findBlockByNumber(1);
        const QTextBlock second = first.next();
        const qsizetype first_size = first.text().size();
        QCOMPARE(first.text() + second.text(), line.left(first_size + second.text().size()));
        // From inside the line to the end of the log.
        QCOMPARE(copy_between(view, first.position() + 10, view.document()->characterCount() - 1),
                 line.mid(10) + QStringLiteral("\nafter\n") + next);
        // From the start of the log into the line's second block.
        QCOMPARE(copy_between(view, 0, second.position() + 5),
                 QStringLiteral("before\n") + line.left(first_size + 5));
        // Across the end of the first block only.
        QCOMPARE(copy_between(view, second.position() - 3, second.position() + 3),
                 line.mid(first_size - 2, 5));
    }
};

BRENVIK_TEST_MAIN(LogViewTest)
#include "log_view_test.moc"
