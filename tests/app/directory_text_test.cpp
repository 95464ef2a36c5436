// The directory entry's text against the bytes of the directory it names.

#include "app/directory_text.h"
#include "support/test_main.h"

#include <QTest>
#include <string>

using namespace brenvik;

class DirectoryTextTest : public QObject {
    Q_OBJECT

private slots:
    void names_its_own_bytes_only_while_shown_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QByteArray>("expected");
        // The program put "caf\xe9" (Latin-1, not UTF-8) there, shown as "caf\uFFFD".
        const QString shown = QStringLiteral("/isos/caf\uFFFD");
        // The byte E9 comes back only because the entry equals the shown text exactly.
        QTest::newRow("the text as shown") << shown << QByteArray("/isos/caf\xe9");
        // Any further typing makes it new text: U+FFFD is then encoded as itself, EF BF BD in
        // UTF-8.
        QTest::newRow("typed further")
            << shown + QStringLiteral("/x") << QByteArray("/isos/caf\xef\xbf\xbd/x");
        // A real U+00E9 differs from the shown U+FFFD, so it is encoded as C3 A9.
        QTest::newRow("another directory")
            << QStringLiteral("/isos/caf\u00e9") << QByteArray("/isos/caf\xc3\xa9");
        QTest::newRow("emptied") << QString() << QByteArray();
    }

    void names_its_own_bytes_only_while_shown() {
        QFETCH(QString, entry);
        QFETCH(QByteArray, expected);
        // The pair of text and bytes stays the same in each row; only the entry varies.
        const DirectoryText text(QStringLiteral("/isos/caf\uFFFD"), std::string("/isos/caf\xe9"));
        QCOMPARE(QByteArray::fromStdString(text.bytes_for(entry)), expected);
    }
};

BRENVIK_TEST_MAIN(DirectoryTextTest)

#include "directory_text_test.moc"
