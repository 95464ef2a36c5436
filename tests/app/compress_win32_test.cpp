// What only Windows does to the paths of a compression: it opens a directory typed with blanks
// or dots at its end as the one without them, so the output has to go into that one, beside
// its source.

#include "support/app_harness.h"
#include "support/test_main.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QTest>

using namespace brenvik;

namespace {

QString record_path(const StandInTools& tools) {
    return tools.path(QStringLiteral("chdman.args"));
}

// The vector the stand-in chdman was started with, element by element, as the bytes it
// wrote.
QList<QByteArray> recorded(const StandInTools& tools) {
    QFile file(record_path(tools));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray bytes = file.readAll();
    bytes.chop(1);
    return bytes.split('\0');
}

QByteArray bytes_of(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Lists `dir` as typed, selects `name`, compresses it to CHD with a stand-in chdman that
// records its vector, and gives that vector.
QList<QByteArray> compress(const QString& dir, const QString& name, AppHarness& harness,
                           const StandInTools& stand_ins) {
    BrenvikApp& app = *harness.app;
    harness.root.show();
    select_row(app, dir, name);
    QTest::mouseClick(app.compress_btn, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return app.status_bar->text() == QStringLiteral("Ready"); },
                         30'000)) {
        qWarning() << "the compression did not end:" << harness.log();
        return {};
    }
    return recorded(stand_ins);
}

} // namespace

class CompressWin32Test : public QObject {
    Q_OBJECT

private slots:
    void typed_directory_ending_in_blanks_or_dots_gets_the_output_beside_its_source_data() {
        QTest::addColumn<QString>("ending");
        QTest::newRow("blank") << QStringLiteral(" ");
        QTest::newRow("dot") << QStringLiteral(".");
        QTest::newRow("dots and blanks") << QStringLiteral(". . ");
        QTest::newRow("blank after a separator") << QStringLiteral("\\ ");
    }
    void typed_directory_ending_in_blanks_or_dots_gets_the_output_beside_its_source() {
        QFETCH(QString, ending);
        StandInTools stand_ins;
        stand_ins.add_program(QStringLiteral("chdman"), {"args-to=" + record_path(stand_ins)});
        QTemporaryDir images;
        write_file(images.filePath(QStringLiteral("game.iso")));
        const QString dir = QDir::toNativeSeparators(images.path());
        AppHarness harness(stand_ins);

        const QList<QByteArray> vector = compress(dir + ending, "game.iso", harness, stand_ins);

        const QList<QByteArray> expected = {stand_ins.found_path(QStringLiteral("chdman")).toUtf8(),
                                            "createcd",
                                            "-i",
                                            (dir + QStringLiteral("\\game.iso")).toUtf8(),
                                            "-o",
                                            (dir + QStringLiteral("\\game.chd")).toUtf8()};
        QCOMPARE(vector, expected);
        QCOMPARE(harness.app->selected_dir, std::optional(dir.toStdString()));
        QCOMPARE(bytes_of(*harness.app->selected_file), expected[3]);
    }
};

BRENVIK_TEST_MAIN(CompressWin32Test)

#include "compress_win32_test.moc"
