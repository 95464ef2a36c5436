// The format and engine options: what the tools found enable and preselect, the detection
// report, and how a click in one radio group moves the other.

#include "support/app_harness.h"
#include "support/test_main.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace brenvik;

namespace {

const QStringList FORMATS = {"chd", "zso", "cso"};
const QStringList ENGINES = {"ziso", "maxcso"};
const QStringList TOOLS = {"chdman", "ziso", "maxcso", "bin2iso"};

template <typename Test>
QStringList keys_where(const std::map<QString, QRadioButton*>& buttons, const QStringList& order,
                       Test test) {
    QStringList keys;
    for (const QString& key : order) {
        if (test(*buttons.at(key))) {
            keys << key;
        }
    }
    return keys;
}

QStringList enabled(const std::map<QString, QRadioButton*>& buttons, const QStringList& order) {
    return keys_where(buttons, order,
                      [](const QRadioButton& button) { return button.isEnabled(); });
}

QStringList checked(const std::map<QString, QRadioButton*>& buttons, const QStringList& order) {
    return keys_where(buttons, order,
                      [](const QRadioButton& button) { return button.isChecked(); });
}

// "format/engine" as the variables hold them, with the radio buttons that show them.
QString choice(const BrenvikApp& app) {
    return app.format_var.get() + "/" + app.engine_var.get();
}

QString shown_choice(const BrenvikApp& app) {
    return checked(app.fmt_buttons, FORMATS).join(',') + "/" +
           checked(app.engine_buttons, ENGINES).join(',');
}

void add_tools(StandInTools& tools, const QStringList& names) {
    for (const QString& name : names) {
        tools.add(name);
    }
}

} // namespace

class OptionButtonsTest : public QObject {
    Q_OBJECT

private slots:
    void start_up_follows_the_tools_found_data() {
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<QStringList>("engines");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("engine");

        // Which formats and engines each set of tools offers and preselects is the core's
        // table; these rows see every button both enabled and disabled, and both choices
        // preselected as well as kept.
        QTest::newRow("none") << QStringList{} << QStringList{} << QStringList{} << "chd"
                              << "ziso";
        QTest::newRow("maxcso and bin2iso")
            << QStringList{"maxcso", "bin2iso"} << QStringList{"zso", "cso"}
            << QStringList{"maxcso"} << "zso"
            << "maxcso";
        QTest::newRow("chdman, ziso and maxcso")
            << QStringList{"chdman", "ziso", "maxcso"} << QStringList{"chd", "zso", "cso"}
            << QStringList{"ziso", "maxcso"} << "chd"
            << "ziso";
    }
    void start_up_follows_the_tools_found() {
        QFETCH(QStringList, tools);
        QFETCH(QStringList, formats);
        QFETCH(QStringList, engines);
        QFETCH(QString, format);
        QFETCH(QString, engine);
        StandInTools stand_ins;
        add_tools(stand_ins, tools);
        AppHarness harness(stand_ins);
        const BrenvikApp& app = *harness.app;

        QCOMPARE(enabled(app.fmt_buttons, FORMATS), formats);
        QCOMPARE(enabled(app.engine_buttons, ENGINES), engines);
        QCOMPARE(app.bin2iso_btn->isEnabled(), tools.contains("bin2iso"));
        QVERIFY(app.compress_btn->isEnabled());

        QCOMPARE(app.format_var.get(), format);
        QCOMPARE(app.engine_var.get(), engine);
        QCOMPARE(shown_choice(app), format + "/" + engine);

        QStringList report{"Tool detection results:"};
        for (const QString& tool : TOOLS) {
            report << (tools.contains(tool) ? "  [OK]   " + tool + ": " + stand_ins.found_path(tool)
                                            : "  [MISS] " + tool + ": not found");
        }
        QCOMPARE(harness.log(), report);
    }

    // Each click is "format:<key>" or "engine:<key>"; after each, the choice must read as
    // the matching entry of `after` ("format/engine"), in the variables and on the buttons.
    // How every click moves the other group is the core's table; here a click in each group
    // moves the other, and a disabled button moves nothing.
    void clicks_keep_format_and_engine_consistent_data() {
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("after");
        const QStringList all = {"chdman", "ziso", "maxcso"};

        QTest::newRow("CSO, then ziso, then maxcso")
            << all << QStringList{"format:cso", "engine:ziso", "engine:maxcso"}
            << QStringList{"cso/maxcso", "zso/ziso", "zso/maxcso"};
        QTest::newRow("disabled buttons ignore clicks")
            << QStringList{"chdman"}
            << QStringList{"format:zso", "format:cso", "engine:maxcso", "engine:ziso"}
            << QStringList{"chd/ziso", "chd/ziso", "chd/ziso", "chd/ziso"};
    }
    void clicks_keep_format_and_engine_consistent() {
        QFETCH(QStringList, tools);
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, after);
        StandInTools stand_ins;
        add_tools(stand_ins, tools);
        AppHarness harness(stand_ins);
        BrenvikApp& app = *harness.app;
        harness.root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&harness.root));

        for (qsizetype i = 0; i < clicks.size(); ++i) {
            const QStringList click = clicks[i].split(':');
            auto& buttons = click[0] == "format" ? app.fmt_buttons : app.engine_buttons;
            QTest::mouseClick(buttons.at(click[1]), Qt::LeftButton);
            QCOMPARE(choice(app), after[i]);
            QCOMPARE(shown_choice(app), after[i]);
        }
    }

    // A change the program makes is shown on the buttons but runs neither group's command.
    void program_made_changes_run_no_command_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("after");
        QTest::newRow("format cso keeps engine ziso") << "chd/ziso"
                                                      << "format"
                                                      << "cso"
                                                      << "cso/ziso";
        QTest::newRow("engine maxcso keeps format chd") << "chd/ziso"
                                                        << "engine"
                                                        << "maxcso"
                                                        << "chd/maxcso";
        QTest::newRow("engine ziso keeps format cso") << "cso/maxcso"
                                                      << "engine"
                                                      << "ziso"
                                                      << "cso/ziso";
    }
    void program_made_changes_run_no_command() {
        QFETCH(QString, start);
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, after);
        StandInTools stand_ins;
        add_tools(stand_ins, {"chdman", "ziso", "maxcso"});
        AppHarness harness(stand_ins);
        BrenvikApp& app = *harness.app;
        app.format_var.set(start.section('/', 0, 0));
        app.engine_var.set(start.section('/', 1, 1));
        QCOMPARE(choice(app), start);

        (variable == "format" ? app.format_var : app.engine_var).set(value);
        QCOMPARE(choice(app), after);
        QCOMPARE(shown_choice(app), after);
    }
};

BRENVIK_TEST_MAIN(OptionButtonsTest)
#include "option_buttons_test.moc"
