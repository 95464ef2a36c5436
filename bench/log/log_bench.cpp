// Tool output through BIN2ISO into the log, in two cases.
// A tool that prints a million lines (60 MB), against inserting the same lines into the log
// in one call:
//   (a) the time from the tool's end until the last line is shown and the completion step
//       has run, against the one-call insertion;
//   (b) the longest stretch the UI thread spent without returning to its event loop;
//   (c) the peak resident memory of a process doing either, as a ratio.
// A tool that prints one line of a million dots without a blank, against the same line with
// a blank as every 80th character, which Qt lays out in linear time:
//   (d) the time from the click on BIN2ISO until the result line is shown, as a ratio;
//   (e) the longest stretch the UI thread spent without returning to its event loop.
// Usage: log_bench [lines|long-line] (both cases when none is named), or
// log_bench --peak app|baseline RESULT_FILE (one process of (c)).

#include "app/log_view.h"
#include "bench_app.h"
#include "bench_process.h"
#include "bench_support.h"
#include "tool_lines.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace brenvik;
using namespace brenvik::bench;

namespace {

constexpr int TIMING_ROUNDS = 5;
constexpr int PEAK_ROUNDS = 3;
constexpr double TARGET_TIME_RATIO = 3.0;
constexpr double TARGET_LONGEST_BUSY_MS = 100.0;
constexpr double TARGET_PEAK_RATIO = 1.5;
constexpr auto RUN_LIMIT = std::chrono::minutes(5);

constexpr std::size_t LONG_LINE_LENGTH = 1000000;
constexpr std::size_t FLOOR_BLANK_EVERY = 80;
constexpr int LONG_LINE_ROUNDS = 7;
constexpr double TARGET_LONG_LINE_RATIO = 1.5;

const QString DONE_LINE = QStringLiteral("Command completed successfully.");

// A directory whose "bin2iso" runs print_lines with `arguments` after the stamp file.
class LinesTool {
public:
    LinesTool(const std::string& purpose, const std::string& arguments) : dir_(purpose) {
        if (!dir_.valid()) {
            return;
        }
        stamp_ = dir_.path() + "/exit_stamp";
        std::ofstream script(dir_.path() + "/bin2iso");
        script << "#!/bin/sh\nexec '" << BRENVIK_PRINT_LINES << "' '" << stamp_ << "' " << arguments
               << "\n";
        script.close();
        ready_ = script.good() &&
                 QFile::setPermissions(QString::fromStdString(dir_.path() + "/bin2iso"),
                                       QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    bool ready() const { return ready_; }
    const std::string& dir() const { return dir_.path(); }

    // When the tool last ended, as it wrote down.
    std::optional<Clock::time_point> last_exit() const {
        std::ifstream stamp(stamp_);
        long long nanoseconds = 0;
        if (!(stamp >> nanoseconds)) {
            return std::nullopt;
        }
        return Clock::time_point(std::chrono::nanoseconds(nanoseconds));
    }

    void forget_exit() const { std::remove(stamp_.c_str()); }

private:
    ScratchDir dir_;
    std::string stamp_;
    bool ready_ = false;
};

// A stretch of the UI thread away from its event loop: when it ended, counted from the
// tool's end (negative while the tool still ran), how long it was, and how much of it the
// thread actually ran (the rest it waited for a processor or a lock).
struct BusyStretch {
    double ended_ms = 0.0;
    double length_ms = 0.0;
    double running_ms = 0.0;
};

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The tool of the million lines.
LinesTool many_lines_tool() {
    return LinesTool("log-tools", "lines " + std::to_string(TOOL_LINE_COUNT));
}

struct AppRun {
    double click_to_shown_ms = 0.0;
    double exit_to_shown_ms = 0.0;
    double longest_busy_ms = 0.0;
    std::vector<BusyStretch> longest_stretches; // the longest few, longest first
};

constexpr std::size_t STRETCHES_SHOWN = 4;

// Whether the log ends with the tool's lines and the result line after `lines_before`.
bool log_complete(const LogView& log, int lines_before) {
    const QTextDocument* document = log.document();
    const int expected = lines_before + 1 + static_cast<int>(TOOL_LINE_COUNT) + 1;
    if (document->blockCount() != expected || document->lastBlock().text() != DONE_LINE) {
        std::fprintf(stderr, "the log holds %d lines, not %d\n", document->blockCount(), expected);
        return false;
    }
    for (const std::size_t index : {std::size_t{0}, std::size_t{123457}, TOOL_LINE_COUNT - 1}) {
        const QString shown =
            document->findBlockByNumber(lines_before + 1 + static_cast<int>(index)).text();
        if (shown != QStringLiteral("  ") + QString::fromStdString(tool_line(index))) {
            std::fprintf(stderr, "line %zu of the tool reads \"%s\"\n", index, qPrintable(shown));
            return false;
        }
    }
    return true;
}

// Checks what the log shows after a run, given how many lines it held before.
using LogCheck = std::function<bool(const LogView& log, int lines_before)>;

// Clicks BIN2ISO and runs the event loop until the completion step has run and the log is
// painted; a 1 ms timer records how long the event loop went without a turn. An empty
// `check` checks nothing.
std::optional<AppRun> run_through_app(const LinesTool& tool, const LogCheck& check) {
    BenchWindow window(tool.dir(), std::nullopt);
    if (!window.show()) {
        return std::nullopt;
    }
    BrenvikApp& app = *window.app;
    const int lines_before = app.log_text->document()->blockCount();
    tool.forget_exit();

    QEventLoop loop;
    CommandWatch watch(app, loop, QStringLiteral("Running BIN2ISO..."));
    Clock::time_point last_turn = Clock::now();
    double last_cpu_ms = thread_cpu_ms();
    // Each: when it ended, its length, the processor time the thread used in it.
    std::vector<std::tuple<Clock::time_point, double, double>> stretches;
    const auto turn = [&](Clock::time_point now) {
        const double cpu_ms = thread_cpu_ms();
        stretches.emplace_back(now, milliseconds_between(last_turn, now), cpu_ms - last_cpu_ms);
        last_turn = now;
        last_cpu_ms = cpu_ms;
    };
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] { turn(Clock::now()); });
    QTimer::singleShot(RUN_LIMIT, &loop, &QEventLoop::quit);

    ticker.start();
    last_turn = Clock::now();
    last_cpu_ms = thread_cpu_ms();
    const Clock::time_point clicked = last_turn;
    app.bin2iso_btn->click();
    loop.exec();
    ticker.stop();
    app.log_text->viewport()->repaint();
    const Clock::time_point shown = Clock::now();
    turn(shown);

    const auto exited = tool.last_exit();
    if (!watch.finished() || !exited) {
        std::fprintf(stderr, "BIN2ISO did not finish: %s\n",
                     qPrintable(window.dialogs.shown_texts().join(QStringLiteral("; "))));
        return std::nullopt;
    }
    if (check && !check(*app.log_text, lines_before)) {
        return std::nullopt;
    }
    std::sort(stretches.begin(), stretches.end(),
              [](const auto& a, const auto& b) { return std::get<1>(a) > std::get<1>(b); });
    AppRun run{milliseconds_between(clicked, shown),
               milliseconds_between(*exited, shown),
               std::get<1>(stretches.front()),
               {}};
    for (std::size_t k = 0; k < std::min(STRETCHES_SHOWN, stretches.size()); ++k) {
        const auto& [ended, length_ms, running_ms] = stretches[k];
        run.longest_stretches.push_back(
            {milliseconds_between(*exited, ended), length_ms, running_ms});
    }
    return run;
}

QStringList shown_lines() {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(TOOL_LINE_COUNT) + 1);
    for (std::size_t index = 0; index < TOOL_LINE_COUNT; ++index) {
        lines.append(QStringLiteral("  ") + QString::fromStdString(tool_line(index)));
    }
    lines.append(DONE_LINE);
    return lines;
}

// The same lines put into the log of a fresh window in one call, up to the log painted.
std::optional<double> insert_in_one_call(const LinesTool& tool) {
    BenchWindow window(tool.dir(), std::nullopt);
    if (!window.show()) {
        return std::nullopt;
    }
    const QStringList lines = shown_lines();
    const Clock::time_point start = Clock::now();
    window.app->log_text->append_lines(lines);
    window.app->log_text->viewport()->repaint();
    const Clock::time_point end = Clock::now();
    return milliseconds_between(start, end);
}

int peak_process(const std::string& mode, const std::string& result_file) {
    const LinesTool tool = many_lines_tool();
    if (!tool.ready()) {
        return SETUP_FAILED;
    }
    bool ran = false;
    if (mode == "app") {
        ran = run_through_app(tool, {}).has_value();
    } else if (mode == "baseline") {
        ran = insert_in_one_call(tool).has_value();
    }
    const long peak = peak_resident_kib();
    std::ofstream result(result_file);
    result << peak << "\n";
    return ran && peak > 0 && result.good() ? TARGET_MET : SETUP_FAILED;
}

// Runs this program again as one --peak process and gives the peak it reported, in MiB.
std::optional<double> peak_of(const char* self, const std::string& mode, const std::string& dir) {
    const std::string result_file = dir + "/peak-" + mode;
    if (run_quietly({self, "--peak", mode, result_file}) != TARGET_MET) {
        return std::nullopt;
    }
    std::ifstream result(result_file);
    long kib = 0;
    if (!(result >> kib)) {
        return std::nullopt;
    }
    return static_cast<double>(kib) / 1024.0;
}

// The times and longest busy stretches of a series of runs through the window, with the
// longest stretches of its worst run.
struct RunSeries {
    std::vector<double> ms;
    std::vector<double> busy_ms;
    std::vector<BusyStretch> worst_stretches;

    void add(double run_ms, const AppRun& run) {
        ms.push_back(run_ms);
        if (busy_ms.empty() ||
            run.longest_busy_ms > *std::max_element(busy_ms.begin(), busy_ms.end())) {
            worst_stretches = run.longest_stretches;
        }
        busy_ms.push_back(run.longest_busy_ms);
    }

    void print_worst_stretches(const char* what) const {
        std::printf("%s, longest stretches of the worst run, ms (ended after the tool's end: "
                    "length, of which running):",
                    what);
        for (const BusyStretch& stretch : worst_stretches) {
            std::printf(" %.0f: %.1f, %.1f;", stretch.ended_ms, stretch.length_ms,
                        stretch.running_ms);
        }
        std::printf("\n");
    }
};

int many_lines(const char* self) {
    const LinesTool tool = many_lines_tool();
    ScratchDir results("log-results");
    if (!tool.ready() || !results.valid()) {
        return SETUP_FAILED;
    }

    RunSeries app;
    std::vector<double> one_call_ms;
    for (int round = 0; round < TIMING_ROUNDS; ++round) {
        const bool app_first = round % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == app_first) {
                const auto run =
                    run_through_app(tool, round == 0 ? LogCheck(log_complete) : LogCheck());
                if (!run) {
                    return SETUP_FAILED;
                }
                app.add(run->exit_to_shown_ms, *run);
            } else {
                const auto inserted = insert_in_one_call(tool);
                if (!inserted) {
                    return SETUP_FAILED;
                }
                one_call_ms.push_back(*inserted);
            }
        }
    }

    std::vector<double> app_mib;
    std::vector<double> one_call_mib;
    for (int round = 0; round < PEAK_ROUNDS; ++round) {
        for (const char* mode :
             round % 2 == 0 ? std::vector{"app", "baseline"} : std::vector{"baseline", "app"}) {
            const auto peak = peak_of(self, mode, results.path());
            if (!peak) {
                std::fprintf(stderr, "the --peak %s process failed\n", mode);
                return SETUP_FAILED;
            }
            (std::strcmp(mode, "app") == 0 ? app_mib : one_call_mib).push_back(*peak);
        }
    }

    std::printf("%zu lines of 60 bytes through BIN2ISO\n", TOOL_LINE_COUNT);
    std::printf("app, tool end to shown ms:  %s\n", samples_text(app.ms).c_str());
    std::printf("one-call insertion ms:      %s\n", samples_text(one_call_ms).c_str());
    std::printf("app, longest busy ms:       %s\n", samples_text(app.busy_ms).c_str());
    app.print_worst_stretches("app");
    std::printf("app, peak MiB:              %s\n", samples_text(app_mib).c_str());
    std::printf("one-call insertion peak MiB: %s\n", samples_text(one_call_mib).c_str());
    bool met = report_ratio("(a) tool end to last line shown", median(app.ms), median(one_call_ms),
                            TARGET_TIME_RATIO, "ms");
    // Like the times, the longest stretch is judged by its median over the runs; the worst
    // run, shown above, is where other load on the machine shows most.
    met = report_limit("(b) longest busy stretch of the UI thread, median of the runs",
                       median(app.busy_ms), TARGET_LONGEST_BUSY_MS, "ms") &&
          met;
    met = report_ratio("(c) peak memory", median(app_mib), median(one_call_mib), TARGET_PEAK_RATIO,
                       "MiB") &&
          met;
    return met ? TARGET_MET : TARGET_MISSED;
}

// A check that the log ends with the tool's one line and the result line.
LogCheck ends_with_line(std::size_t blank_every) {
    return [blank_every](const LogView& log, int) {
        const QString expected = QStringLiteral("  ") +
                                 QString::fromStdString(dotted_line(LONG_LINE_LENGTH, blank_every));
        const QStringList lines = log.lines();
        if (lines.size() < 2 || lines.back() != DONE_LINE || lines[lines.size() - 2] != expected) {
            std::fprintf(stderr, "the log does not end with the line of %zu characters\n",
                         LONG_LINE_LENGTH);
            return false;
        }
        return true;
    };
}

int long_line() {
    const auto arguments = [](std::size_t blank_every) {
        return "line " + std::to_string(LONG_LINE_LENGTH) + " " + std::to_string(blank_every);
    };
    const LinesTool no_blanks("log-long-line", arguments(0));
    const LinesTool floor_tool("log-long-line-floor", arguments(FLOOR_BLANK_EVERY));
    if (!no_blanks.ready() || !floor_tool.ready()) {
        return SETUP_FAILED;
    }

    RunSeries app;
    RunSeries baseline;
    for (int round = 0; round < LONG_LINE_ROUNDS; ++round) {
        const bool app_first = round % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool blank_free = (turn == 0) == app_first;
            const std::size_t blank_every = blank_free ? 0 : FLOOR_BLANK_EVERY;
            const auto run = run_through_app(blank_free ? no_blanks : floor_tool,
                                             round == 0 ? ends_with_line(blank_every) : LogCheck());
            if (!run) {
                return SETUP_FAILED;
            }
            (blank_free ? app : baseline).add(run->click_to_shown_ms, *run);
        }
    }

    std::printf("one line of %zu characters through BIN2ISO\n", LONG_LINE_LENGTH);
    std::printf("no blank, click to shown ms:          %s\n", samples_text(app.ms).c_str());
    std::printf("a blank every %zu, click to shown ms:  %s\n", FLOOR_BLANK_EVERY,
                samples_text(baseline.ms).c_str());
    std::printf("no blank, longest busy ms:            %s\n", samples_text(app.busy_ms).c_str());
    std::printf("a blank every %zu, longest busy ms:    %s\n", FLOOR_BLANK_EVERY,
                samples_text(baseline.busy_ms).c_str());
    app.print_worst_stretches("no blank");
    bool met = report_ratio("(d) click to result line shown, no blank against a blank every 80",
                            median(app.ms), median(baseline.ms), TARGET_LONG_LINE_RATIO, "ms");
    met = report_limit("(e) longest busy stretch of the UI thread, no blank, median of the runs",
                       median(app.busy_ms), TARGET_LONGEST_BUSY_MS, "ms") &&
          met;
    return met ? TARGET_MET : TARGET_MISSED;
}

} // namespace

int main(int argc, char** argv) {
    const auto application = offscreen_application(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) {
        return peak_process(argv[2], argv[3]);
    }
    const std::string only = argc == 2 ? argv[1] : "";
    if (argc > 2 || (!only.empty() && only != "lines" && only != "long-line")) {
        std::fprintf(stderr, "usage: %s [lines|long-line]\n", argv[0]);
        return SETUP_FAILED;
    }
    bool met = true;
    if (only.empty() || only == "lines") {
        const int result = many_lines(argv[0]);
        if (result == SETUP_FAILED) {
            return result;
        }
        met = result == TARGET_MET;
    }
    if (only.empty() || only == "long-line") {
        const int result = long_line();
        if (result == SETUP_FAILED) {
            return result;
        }
        met = result == TARGET_MET && met;
    }
    return met ? TARGET_MET : TARGET_MISSED;
}
