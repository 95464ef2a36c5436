// The program as main starts it, from the outside: each case runs this test program again
// as a child that goes through the real start-up, the way a launcher, a locale or a
// working directory leaves it, and reports what the window showed. What it plays is POSIX's:
// signals and their dispositions inherited through exec, closed descriptors 0-2, working
// directories named in bytes of another encoding, locales made with localedef, the X server.

#include "app/application.h"
#include "app/file_list.h"
#include "app/log_view.h"
#include "support/app_harness.h"
#include "support/test_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace brenvik;

namespace {

const char* const CHILD = "--startup-child";

const char* const STREAMS_CLOSED = "standard-streams-closed";

// The working directory whose name is Latin-1, not UTF-8.
const QByteArray LATIN1_DIR_NAME("caf\xe9");

// Where a child started with its standard streams closed finds the test's pipe.
const int REPORT_DESCRIPTOR = 9;
std::FILE* report_stream = stdout;

void report(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.data(), 1, static_cast<std::size_t>(bytes.size()), report_stream);
    std::fflush(report_stream);
}

// Once the command has ended, tells what the window showed (boxes, rows, log) and quits.
void report_when_ready(BrenvikApp& app, const ScriptedDialogs& dialogs) {
    auto* watch = new QTimer(app.root);
    QObject::connect(watch, &QTimer::timeout, app.root, [&app, &dialogs] {
        if (app.status_var.get() != QStringLiteral("Ready")) {
            return;
        }
        for (const auto& box : dialogs.shown) {
            const bool asked = box.kind == ScriptedDialogs::Kind::Question;
            report((asked ? QStringLiteral("question: ") : QStringLiteral("box: ")) + box.text);
        }
        report(QStringLiteral("rows: %1").arg(app.file_tree->topLevelItemCount()));
        report(app.root->isRightToLeft() ? QStringLiteral("right to left")
                                         : QStringLiteral("left to right"));
        for (const QString& line : app.log_text->lines()) {
            report(QStringLiteral("log: ") + line);
        }
        app._on_quit();
    });
    watch->start(20);
}

// The child: enters `dir` (raw bytes), then runs the program with scripted boxes.
int run_child(char* program, const char* dir, const QString& scenario) {
    if (chdir(dir) != 0) {
        return 90;
    }
    if (scenario == QLatin1String(STREAMS_CLOSED)) {
        report_stream = fdopen(REPORT_DESCRIPTOR, "w");
        if (report_stream == nullptr) {
            return 91;
        }
    }
    if (scenario == QStringLiteral("sigchld-ignored")) {
        // As a launcher leaves it: an ignored SIGCHLD survives exec.
        std::signal(SIGCHLD, SIG_IGN);
    }
    ScriptedDialogs dialogs;
    StartHooks hooks;
    hooks.dialogs = &dialogs;
    hooks.started = [&](BrenvikApp& app) {
        if (scenario.startsWith(QStringLiteral("new-zso"))) {
            app.file_tree->setCurrentItem(app.file_tree->topLevelItem(0));
            app.format_var.set(QStringLiteral("zso"));
            app.engine_var.set(QStringLiteral("ziso"));
            app.use_source_name_var.set(false);
            app._on_compress();
            if (scenario == QStringLiteral("new-zso-then-quit")) {
                QTimer::singleShot(300, app.root, [&app] { app._on_quit(); });
            } else if (scenario != QStringLiteral("new-zso-until-ended")) {
                report_when_ready(app, dialogs);
            }
            return;
        }
        if (scenario == QStringLiteral("compress-first-file") ||
            scenario == QStringLiteral("quit-while-running")) {
            if (app.file_tree->topLevelItemCount() > 0) {
                app.file_tree->setCurrentItem(app.file_tree->topLevelItem(0));
            }
            app._on_compress();
        }
        if (scenario != QStringLiteral("compress-first-file")) {
            app.bin2iso_btn->click();
        }
        if (scenario == QStringLiteral("quit-while-running")) {
            QTimer::singleShot(300, app.root, [&app] { app._on_quit(); });
        } else if (scenario.startsWith(QStringLiteral("quit-after-"))) {
            const int delay = scenario.mid(QStringLiteral("quit-after-").size()).toInt();
            QTimer::singleShot(delay, app.root, [&app] { app._on_quit(); });
        } else if (scenario != QStringLiteral("run-until-ended")) {
            report_when_ready(app, dialogs);
        }
    };
    // Qt's own options, which the program must not act on.
    char reverse[] = "-reverse";
    char geometry[] = "-qwindowgeometry";
    char geometry_value[] = "300x300+0+0";
    char* argv[] = {program, reverse, geometry, geometry_value, nullptr};
    const bool with_options = scenario == QStringLiteral("qt-options");
    return run_application(with_options ? 4 : 1, argv, hooks);
}

void write_tool(const QString& path, const QByteArray& script) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script);
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

struct ChildRun {
    int exit_code = -1;
    QStringList report;
    QByteArray errors;
};

ChildRun run_program(const QByteArray& dir, const QString& scenario,
                     const QProcessEnvironment& environment, int timeout_ms = 60'000) {
    QProcess program;
    program.setProcessEnvironment(environment);
    if (scenario == QLatin1String(STREAMS_CLOSED)) {
        // As some launchers and daemons start a program; the report goes out on a
        // descriptor of its own.
        program.setChildProcessModifier([] {
            ::dup2(STDOUT_FILENO, REPORT_DESCRIPTOR);
            for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
                ::close(stream);
            }
        });
    }
    program.start(QCoreApplication::applicationFilePath(),
                  {CHILD, QString::fromLocal8Bit(dir.toHex()), scenario});
    ChildRun run;
    if (!program.waitForFinished(timeout_ms)) {
        program.kill();
        program.waitForFinished();
        run.errors = "did not end in time";
        return run;
    }
    run.exit_code = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.report = QString::fromUtf8(program.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    run.errors = program.readAllStandardError();
    return run;
}

// Starts the program in `dir` without waiting for it.
void start_program(QProcess& program, const QString& dir, const QString& scenario,
                   const QProcessEnvironment& environment) {
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(),
                  {CHILD, QString::fromLocal8Bit(QFile::encodeName(dir).toHex()), scenario});
}

// A tool that carries out the stand-in's `actions`, whatever arguments it is given. The
// stand-in is a C program whose SIGPIPE is at its default, so a write into a pipe nobody
// reads any more ends it at once.
void write_standin_tool(const QString& path, const QByteArray& actions) {
    write_tool(path,
               "#!/bin/sh\nexec '" + QByteArray(BRENVIK_STANDIN_TOOL_PATH) + "' " + actions + "\n");
}

// Writes stderr lines for a while, then 2 MB to stdout, and marks its start and its end.
const QByteArray CHATTY_THEN_BULKY =
    "pidfile=started errlines=1000 outfill=2097152 pidfile=finished";

// Every process whose working directory is `dir`: the tools and the output readers that a
// program started there (the program shares its directory with both).
QStringList processes_in(const QString& dir) {
    const QString wanted = QFileInfo(dir).canonicalFilePath();
    QStringList found;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0 || pid.toLongLong() == QCoreApplication::applicationPid()) {
            continue;
        }
        const QString cwd = QFile::symLinkTarget("/proc/" + pid + "/cwd");
        if (cwd == wanted) {
            QFile command("/proc/" + pid + "/cmdline");
            command.open(QIODevice::ReadOnly);
            found.append(pid + " " + QString::fromLocal8Bit(command.readAll().replace('\0', ' ')));
        }
    }
    return found;
}

// Waits until the tool has written its last mark, unless the program ended before the tool
// started (a run that is just starting when the program quits is not started), and nothing
// started in `dir` runs any more; says what is left otherwise.
QString wait_for_the_end(const QString& dir, int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout_ms) {
        const bool done = QFile::exists(dir + "/finished") || !QFile::exists(dir + "/started");
        if (processes_in(dir).isEmpty() && done) {
            return {};
        }
        QTest::qWait(50);
    }
    return QStringLiteral("started: %1, finished: %2, still running: %3")
        .arg(QFile::exists(dir + "/started"))
        .arg(QFile::exists(dir + "/finished"))
        .arg(processes_in(dir).join("; "));
}

QProcessEnvironment offscreen() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    return environment;
}

bool wait_for_file(const QString& path, int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(path) && clock.elapsed() < timeout_ms) {
        QTest::qWait(50);
    }
    return QFile::exists(path);
}

void fail_or_skip(const char* why) {
    if (qEnvironmentVariableIsSet("CI")) {
        QFAIL(why);
    }
    QSKIP(why);
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    // Quitting ends the program at once and leaves the tools running; they must still be
    // able to write (a tool whose output pipe broke would die half-way through writing its
    // image), so both a shell tool and a Python tool, which dies on a broken pipe even
    // where SIGPIPE is ignored, finish their work.
    void quitting_leaves_chatty_tools_to_finish() {
        QTemporaryDir dir;
        QFile(dir.filePath("game.iso")).open(QIODevice::WriteOnly);
        write_tool(dir.filePath("chdman"), "#!/bin/sh\n"
                                           "i=0\n"
                                           "while [ $i -lt 100 ]; do\n"
                                           "  echo \"out $i\"; echo \"err $i\" >&2\n"
                                           "  sleep 0.04; i=$((i+1))\n"
                                           "done\n"
                                           "echo done > chd-finished\n");
        write_tool(dir.filePath("bin2iso"), "#!/usr/bin/env python3\n"
                                            "import sys, time\n"
                                            "for i in range(100):\n"
                                            "    print('out', i, flush=True)\n"
                                            "    print('err', i, file=sys.stderr, flush=True)\n"
                                            "    time.sleep(0.04)\n"
                                            "open('bin2iso-finished', 'w').write('done')\n");

        const ChildRun run =
            run_program(QFile::encodeName(dir.path()), "quit-while-running", offscreen(), 3000);
        QCOMPARE(run.exit_code, 0);
        QVERIFY2(!run.errors.contains("Sanitizer") && !run.errors.contains("runtime error"),
                 run.errors.constData());
        // Both tools were still running when the program had ended.
        QVERIFY(!QFile::exists(dir.filePath("chd-finished")));
        QVERIFY(!QFile::exists(dir.filePath("bin2iso-finished")));
        QVERIFY(wait_for_file(dir.filePath("chd-finished"), 20'000));
        QVERIFY(wait_for_file(dir.filePath("bin2iso-finished"), 20'000));
    }

    // Quitting at any moment of a tool that writes its standard error a line at a time and
    // then floods its standard output: the reader and the program's own worker read the same
    // pipes for a moment, and neither may wait on one pipe while the tool waits on the
    // other. Every tool finishes and every reader ends.
    void quitting_at_any_moment_never_hangs() {
        for (int round = 0; round < 20; ++round) {
            QTemporaryDir dir;
            write_standin_tool(dir.filePath("bin2iso"), CHATTY_THEN_BULKY);
            const QString scenario = QStringLiteral("quit-after-%1").arg(round * 20);
            const ChildRun run = run_program(QFile::encodeName(dir.path()), scenario, offscreen());
            QCOMPARE(run.exit_code, 0);
            const QString left = wait_for_the_end(dir.path(), 20'000);
            QVERIFY2(left.isEmpty(), qPrintable(scenario + ": " + left));
        }
    }

    // A signal sent to the program alone ends it as Quit does, and the program then ends by
    // that signal; the tool finishes its work. SIGKILL (the OOM killer, a crash's kin) gives
    // the program no chance to do anything, and the tool finishes all the same.
    void signals_end_the_program_as_quit_does_data() {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGKILL") << int(SIGKILL);
    }
    void signals_end_the_program_as_quit_does() {
        QFETCH(int, number);
        QTemporaryDir dir;
        write_standin_tool(dir.filePath("bin2iso"), CHATTY_THEN_BULKY);
        QProcess program;
        start_program(program, dir.path(), "run-until-ended", offscreen());
        QVERIFY(wait_for_file(dir.filePath("started"), 20'000));

        QCOMPARE(::kill(static_cast<pid_t>(program.processId()), number), 0);

        QVERIFY(program.waitForFinished(20'000));
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QCOMPARE(program.exitCode(), number);
        const QString left = wait_for_the_end(dir.path(), 20'000);
        QVERIFY2(left.isEmpty(), qPrintable(left + "\n" + program.readAllStandardError()));
    }

    // A display that goes away (the X server ends at log-out, the Wayland compositor dies)
    // ends the program; Qt's Wayland plugin ends it with _exit, so nothing of the program
    // runs then. The tool finishes its work all the same.
    void a_lost_display_leaves_the_tool_to_finish_data() {
        QTest::addColumn<QString>("display_server");
        QTest::newRow("X server") << QStringLiteral("Xvfb");
        QTest::newRow("Wayland compositor") << QStringLiteral("weston");
    }
    void a_lost_display_leaves_the_tool_to_finish() {
        QFETCH(QString, display_server);
        const QString executable = QStandardPaths::findExecutable(display_server);
        if (executable.isEmpty()) {
            fail_or_skip("Xvfb or weston is missing (Debian packages xvfb, weston)");
            return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QTemporaryDir runtime;
        QProcess server;
        if (display_server == "Xvfb") {
            server.start(executable,
                         {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
            QVERIFY(server.waitForReadyRead(20'000));
            const QString display = QString::fromLatin1(server.readLine()).trimmed();
            QVERIFY2(!display.isEmpty(), server.readAllStandardError().constData());
            environment.insert("QT_QPA_PLATFORM", "xcb");
            environment.insert("DISPLAY", ":" + display);
        } else {
            QVERIFY(QFile::setPermissions(runtime.path(),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QProcessEnvironment compositor = environment;
            compositor.insert("XDG_RUNTIME_DIR", runtime.path());
            server.setProcessEnvironment(compositor);
            server.setStandardOutputFile(QProcess::nullDevice());
            server.setStandardErrorFile(QProcess::nullDevice());
            server.start(executable, {"--backend=headless-backend.so", "--socket=brenvik-test",
                                      "--idle-time=0"});
            QVERIFY(wait_for_file(runtime.filePath("brenvik-test"), 20'000));
            if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                               "/platforms/libqwayland-generic.so")) {
                fail_or_skip("Qt's Wayland platform plugin is missing (Debian package "
                             "qt6-wayland)");
                return;
            }
            environment.insert("QT_QPA_PLATFORM", "wayland");
            environment.insert("XDG_RUNTIME_DIR", runtime.path());
            environment.insert("WAYLAND_DISPLAY", "brenvik-test");
            environment.remove("DISPLAY");
        }

        QTemporaryDir dir;
        write_standin_tool(dir.filePath("bin2iso"), CHATTY_THEN_BULKY);
        QProcess program;
        start_program(program, dir.path(), "run-until-ended", environment);
        QVERIFY2(wait_for_file(dir.filePath("started"), 20'000),
                 program.readAllStandardError().constData());

        server.kill();
        server.waitForFinished();

        QVERIFY(program.waitForFinished(20'000));
        // It ended because its display went, not by anything of its own.
        QVERIFY2(program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0,
                 program.readAllStandardError().constData());
        const QString left = wait_for_the_end(dir.path(), 20'000);
        QVERIFY2(left.isEmpty(), qPrintable(left + "\n" + program.readAllStandardError()));
    }

    // A program copied alone, without the output reader beside it, says at start that its
    // tools end with it.
    void a_program_without_its_reader_says_so() {
        QTemporaryDir alone;
        const QString program = alone.filePath("brenvik");
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        QTemporaryDir dir;
        write_standin_tool(dir.filePath("bin2iso"), "exit=0");
        QProcess child;
        child.setProcessEnvironment(offscreen());
        child.start(program, {CHILD, QString::fromLocal8Bit(QFile::encodeName(dir.path()).toHex()),
                              "bin2iso"});
        QVERIFY(child.waitForFinished(60'000));
        const QStringList report =
            QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        const QString warning = "log: Warning: " + alone.filePath("brenvik-output-reader") +
                                " is missing; a tool still running when Brenvik ends will not "
                                "finish its work.";
        QVERIFY2(report.contains(warning), qPrintable(report.join('\n')));
        QVERIFY2(report.contains("log: Command completed successfully."),
                 qPrintable(report.join('\n')));

        const ChildRun beside_it =
            run_program(QFile::encodeName(dir.path()), "bin2iso", offscreen());
        QVERIFY(beside_it.report.filter(QRegularExpression("^log: Warning: ")).isEmpty());
    }

    // A program that lies in a folder whose name is not UTF-8 (Latin-1 here) finds its reader
    // by the bytes of its own path, which a path in text would have lost. It is started
    // through a link with a plain name, as the folder's name cannot pass through QProcess.
    void a_program_in_a_folder_not_named_in_utf8_finds_its_reader() {
        QTemporaryDir place;
        const std::filesystem::path root(QFile::encodeName(place.path()).toStdString());
        const std::filesystem::path folder = root / "J\xF6rg";
        std::filesystem::create_directory(folder);
        const std::filesystem::path here(
            QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
        for (const char* name : {"startup_posix_test", "brenvik-output-reader"}) {
            std::filesystem::copy_file(here / name, folder / name);
        }
        std::filesystem::create_directory_symlink(folder, root / "link");
        QTemporaryDir dir;
        write_standin_tool(dir.filePath("bin2iso"), "exit=0");
        QProcess child;
        child.setProcessEnvironment(offscreen());
        child.start(
            place.filePath("link/startup_posix_test"),
            {CHILD, QString::fromLocal8Bit(QFile::encodeName(dir.path()).toHex()), "bin2iso"});
        QVERIFY(child.waitForFinished(60'000));
        const QStringList report =
            QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(report.filter(QRegularExpression("^log: Warning: ")).isEmpty(),
                 qPrintable(report.join('\n')));
        QVERIFY2(report.contains("log: Command completed successfully."),
                 qPrintable(report.join('\n')));
    }

    // An instance that quit, or was killed, leaves its tool writing NEW.ZSO; another instance
    // refuses to start a tool on the same file until that tool has ended, also when the tool
    // let go of its standard streams early (a wrapper's exec >/dev/null).
    void instances_share_the_output_guard_data() {
        QTest::addColumn<QByteArray>("tool");
        QTest::addColumn<bool>("killed");
        QTest::newRow("quit") << QByteArray("pidfile=started sleep=3000 pidfile=finished") << false;
        QTest::newRow("killed, the tool without its streams")
            << QByteArray("pidfile=started release sleep=3000 pidfile=finished") << true;
    }
    void instances_share_the_output_guard() {
        QFETCH(QByteArray, tool);
        QFETCH(bool, killed);
        QTemporaryDir dir;
        for (const char* name : {"game_a.iso", "game_b.iso"}) {
            QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
        }
        write_standin_tool(dir.filePath("ziso"), tool);
        const QByteArray path = QFile::encodeName(dir.path());

        if (killed) {
            QProcess first;
            start_program(first, dir.path(), "new-zso-until-ended", offscreen());
            QVERIFY(wait_for_file(dir.filePath("started"), 20'000));
            QTest::qWait(1000);
            QCOMPARE(::kill(static_cast<pid_t>(first.processId()), SIGKILL), 0);
            QVERIFY(first.waitForFinished(20'000));
        } else {
            const ChildRun first = run_program(path, "new-zso-then-quit", offscreen());
            QCOMPARE(first.exit_code, 0);
            QVERIFY(wait_for_file(dir.filePath("started"), 20'000));
        }

        const ChildRun second = run_program(path, "new-zso", offscreen());
        QCOMPARE(second.exit_code, 0);
        QVERIFY2(second.report.contains("box: Already compressing to:"),
                 qPrintable(second.report.join('\n')));
        QVERIFY(second.report.filter(QRegularExpression("^log: Running: ")).isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("finished")));

        // The first tool's reader lets go of the file once the tool has ended.
        const QString left = wait_for_the_end(dir.path(), 20'000);
        QVERIFY2(left.isEmpty(), qPrintable(left));
        const ChildRun third = run_program(path, "new-zso", offscreen());
        QVERIFY2(third.report.contains("log: Command completed successfully."),
                 qPrintable(third.report.join('\n')));
    }

    void start_up_as_launchers_leave_it_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QByteArray>("bin2iso");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("SIGCHLD ignored by the launcher")
            << "sigchld-ignored" << QByteArray("echo three; exit 3") << QString()
            << QStringList{"log:   three", "log: Command exited with code 3"};
        QTest::newRow("Qt's own options on the command line")
            << "qt-options" << QByteArray("exit 0") << QString()
            << QStringList{"left to right", "log: Command completed successfully."};
        // Qt 6.5 and later switch LC_CTYPE to UTF-8 when the application is created, so the
        // locale's own encoding must have been read before.
        QTest::newRow("Latin-1 locale")
            << "bin2iso" << QByteArray("printf '\\351t\\351\\n'") << "de_DE.ISO-8859-1"
            << QStringList{"log:   \u00e9t\u00e9", "log: Command completed successfully."};
    }
    void start_up_as_launchers_leave_it() {
        QFETCH(QString, scenario);
        QFETCH(QByteArray, bin2iso);
        QFETCH(QString, locale);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        write_tool(dir.filePath("bin2iso"), "#!/bin/sh\n" + bin2iso + "\n");
        QProcessEnvironment environment = offscreen();
        if (!locale.isEmpty()) {
            const QString localedef = QStandardPaths::findExecutable("localedef");
            if (localedef.isEmpty()) {
                fail_or_skip("localedef is missing (Debian package locales)");
                return;
            }
            const QString locales = dir.filePath("locales");
            QDir().mkpath(locales);
            QProcess make_locale;
            make_locale.start(localedef,
                              {"-i", "de_DE", "-f", "ISO-8859-1", locales + "/" + locale});
            QVERIFY(make_locale.waitForFinished(60'000));
            QVERIFY2(QFile::exists(locales + "/" + locale),
                     make_locale.readAllStandardError().constData());
            environment.insert("LOCPATH", locales);
            environment.insert("LC_ALL", locale);
        }
        const ChildRun run = run_program(QFile::encodeName(dir.path()), scenario, environment);
        QCOMPARE(run.exit_code, 0);
        for (const QString& line : expected) {
            QVERIFY2(run.report.contains(line),
                     qPrintable(run.report.join('\n') + "\n" + run.errors));
        }
    }

    // Files the program opens at start-up must not become a tool's standard streams.
    void start_with_standard_streams_closed() {
        QTemporaryDir dir;
        write_tool(dir.filePath("bin2iso"),
                   QByteArray("#!/bin/sh\nexec '") + BRENVIK_STANDIN_TOOL_PATH + "' input\n");
        const ChildRun run =
            run_program(QFile::encodeName(dir.path()), STREAMS_CLOSED, offscreen());
        QCOMPARE(run.exit_code, 0);
        QVERIFY2(run.report.contains("log:   null device"), qPrintable(run.report.join('\n')));
        QCOMPARE(run.report.last(), QStringLiteral("log: Command completed successfully."));
    }

    // chdman echoes its input file; a Latin-1 name is not UTF-8, but the image was made.
    void tool_that_echoes_a_latin1_name_in_a_utf8_locale() {
        QTemporaryDir dir;
        const QByteArray source = QFile::encodeName(dir.path()) + "/Caf\xe9.iso";
        std::FILE* game = std::fopen(source.constData(), "w");
        QVERIFY(game != nullptr);
        std::fclose(game);
        write_tool(dir.filePath("chdman"), "#!/bin/sh\necho \"Input file: $3\"\n");
        QProcessEnvironment environment = offscreen();
        environment.insert("LC_ALL", "C.UTF-8");

        const ChildRun run =
            run_program(QFile::encodeName(dir.path()), "compress-first-file", environment);
        QCOMPARE(run.exit_code, 0);
        const qsizetype latin1_byte = QByteArray("Input file: ").size() + source.indexOf('\xe9');
        QCOMPARE(run.report.last(),
                 QStringLiteral("log: Error: Cannot decode the standard output: invalid UTF-8 "
                                "sequence at byte %1 (0xE9); the tool exited with code 0")
                     .arg(latin1_byte));
        // QTemporaryDir cannot name it.
        std::filesystem::remove(std::string(source.constData()));
    }

    // A working directory whose name is not UTF-8 is listed and used by its own bytes.
    void working_directory_that_is_not_utf8() {
        QTemporaryDir parent;
        const QByteArray dir = QFile::encodeName(parent.path()) + '/' + LATIN1_DIR_NAME;
        QCOMPARE(::mkdir(dir.constData(), 0755), 0);
        std::FILE* game = std::fopen((dir + "/game.iso").constData(), "w");
        QVERIFY(game != nullptr);
        std::fclose(game);
        const QByteArray tool = dir + "/chdman";
        std::FILE* script = std::fopen(tool.constData(), "w");
        QVERIFY(script != nullptr);
        std::fputs("#!/bin/sh\n[ -f \"$3\" ] && echo source-exists\n", script);
        std::fclose(script);
        QCOMPARE(::chmod(tool.constData(), 0755), 0);

        const ChildRun run = run_program(dir, "compress-first-file", offscreen());
        QCOMPARE(run.exit_code, 0);
        QVERIFY2(run.report.filter(QRegularExpression("^box: ")).isEmpty(),
                 qPrintable(run.report.join('\n')));
        QVERIFY(run.report.contains("rows: 1"));
        QVERIFY2(run.report.contains("log:   source-exists"), qPrintable(run.report.join('\n')));
        QCOMPARE(run.report.last(), QStringLiteral("log: Command completed successfully."));
        // QTemporaryDir cannot name what is inside it.
        std::filesystem::remove_all(std::string(dir.constData()));
    }
};

int main(int argc, char** argv) {
    if (argc == 4 && qstrcmp(argv[1], CHILD) == 0) {
        const QByteArray dir = QByteArray::fromHex(argv[2]);
        return run_child(argv[0], dir.constData(), QString::fromLatin1(argv[3]));
    }
    const brenvik::PreparedApplication prepared(argc, argv);
    StartupTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "startup_posix_test.moc"
