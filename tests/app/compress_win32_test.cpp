// What only Windows does to the paths of a compression: it opens a directory typed with blanks
// or dots at its end as the one without them, so the output has to go into that one, beside
// its source; and it lets a file name hold an unpaired surrogate, which UTF-8 cannot spell.

#include "app/file_list.h"
#include "browser/directory_reader.h"
#include "browser/file_scan.h"
#include "support/app_harness.h"
#include "support/test_main.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPushButton>
#include <QTest>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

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

// A directory that lists the regular files it is given, with their status, as Windows lists
// them; nothing else is asked of it.
class ListingOf final : public DirectoryReader {
public:
    explicit ListingOf(std::vector<std::string> names) : names_(std::move(names)) {}

    bool is_directory(const std::string&) const override { return true; }
    ListResult list(const std::string&) const override {
        std::vector<ListedEntry> entries;
        for (const std::string& name : names_) {
            entries.push_back({name, FileStatus{false, true, 2048}});
        }
        return entries;
    }
    bool is_regular_file(const std::string&) const override { return false; }
    std::optional<std::uint64_t> file_size(const std::string&) const override {
        return std::nullopt;
    }

private:
    std::vector<std::string> names_;
};

std::vector<std::size_t> listed_order(const std::vector<std::string>& names) {
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    return order;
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

    // The program keeps such a name as it is, so that the tool is handed the file that was
    // listed, and shows U+FFFD in place of each surrogate, once, as Windows shows it. Wine
    // cannot hold such a name on disk (it refuses to make one, and lists a host's name that is
    // not UTF-8 with U+FFFD), so the rows come from a listing that holds one, through the
    // scan, as the window's own scan would give them.
    void name_with_an_unpaired_surrogate_reaches_the_tool() {
        StandInTools stand_ins;
        stand_ins.add_program(QStringLiteral("chdman"), {"args-to=" + record_path(stand_ins)});
        QTemporaryDir images;
        const QString dir = QDir::toNativeSeparators(images.path());
        // "game " U+D800 ".iso" and "pair " U+DC00 U+D800 ".iso" in WTF-8.
        const ListingOf listing({"game \xED\xA0\x80.iso", "pair \xED\xB0\x80\xED\xA0\x80.iso"});
        const ScanResult scanned = scan_directory(dir.toStdString(), listed_order, listing);
        QVERIFY(std::holds_alternative<ScanListing>(scanned));
        AppHarness harness(stand_ins);
        BrenvikApp& app = *harness.app;
        harness.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&harness.root));
        app.file_tree->add_rows(std::get<ScanListing>(scanned).rows);
        const QString chdman = stand_ins.found_path(QStringLiteral("chdman"));

        struct Case {
            QString shown;
            QByteArray stem;
            QString shown_stem;
        };
        const Case cases[] = {
            {QStringLiteral("game \uFFFD.iso"), "game \xED\xA0\x80", QStringLiteral("game \uFFFD")},
            {QStringLiteral("pair \uFFFD\uFFFD.iso"), "pair \xED\xB0\x80\xED\xA0\x80",
             QStringLiteral("pair \uFFFD\uFFFD")},
        };
        for (const Case& c : cases) {
            const QList<QTreeWidgetItem*> rows =
                app.file_tree->findItems(c.shown, Qt::MatchExactly, 0);
            QCOMPARE(rows.size(), qsizetype{1});
            QTest::mouseClick(app.file_tree->viewport(), Qt::LeftButton, {},
                              app.file_tree->visualItemRect(rows.front()).center());
            QTest::mouseClick(app.compress_btn, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(app.status_bar->text(), QStringLiteral("Ready"), 30'000);

            const QByteArray source = dir.toUtf8() + "\\" + c.stem + ".iso";
            const QByteArray output = dir.toUtf8() + "\\" + c.stem + ".chd";
            QCOMPARE(recorded(stand_ins),
                     (QList<QByteArray>{chdman.toUtf8(), "createcd", "-i", source, "-o", output}));
            QCOMPARE(bytes_of(*app.selected_file), source);
            const QString shown_source = dir + "\\" + c.shown_stem + ".iso";
            const QString shown_output = dir + "\\" + c.shown_stem + ".chd";
            const QStringList log = harness.log();
            QVERIFY2(log.contains("Selected: " + shown_source), qPrintable(log.join('\n')));
            QVERIFY2(log.contains("Running: " + chdman + " createcd -i " + shown_source + " -o " +
                                  shown_output),
                     qPrintable(log.join('\n')));
            QCOMPARE(log.last(), QStringLiteral("Command completed successfully."));
        }
    }
};

BRENVIK_TEST_MAIN(CompressWin32Test)

#include "compress_win32_test.moc"
