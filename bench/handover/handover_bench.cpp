// The output reader that every run starts with its tool. What it costs a run: the time from
// the start of a run until its result, with the reader starting the tool against the program
// starting it alone. What it holds: its memory after the tool printed 100 MB, which the
// program holds all of by then; the reader must hold next to nothing of that, since it reads
// only once the program is gone. The program there is the real window in this process,
// running the tool through BIN2ISO.

#include "app/application.h"
#include "bench_app.h"
#include "bench_support.h"
#include "process/output_handover.h"
#include "process/process_runner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>
#include <vector>

using namespace brenvik;
using namespace brenvik::bench;

namespace {

constexpr long READER_LIMIT_KIB = 8 * 1024;

// Prints 100 MB, says so, and keeps its pipes open until it is killed.
constexpr const char* TOOL = "#!/bin/sh\n"
                             "echo $$ > tool.pid\n"
                             "yes 'a line of tool output, as a tool prints it' | "
                             "head -c 104857600\n"
                             "touch printed\n"
                             "exec sleep 600\n";

bool wait_for(const std::filesystem::path& file, int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!std::filesystem::exists(file) && clock.elapsed() < timeout_ms) {
        QTest::qWait(50);
    }
    return std::filesystem::exists(file);
}

// The output reader of the run: the running child of this process of that name.
pid_t started_reader() {
    const std::string name = std::string(OUTPUT_READER_NAME).substr(0, 15);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid;
        std::string comm;
        std::string state;
        pid_t parent = 0;
        if (stat >> pid >> comm >> state >> parent && parent == getpid() &&
            comm == "(" + name + ")" && state != "Z") {
            return static_cast<pid_t>(std::stol(pid));
        }
    }
    return -1;
}

// Median milliseconds of whole runs of a tool that prints a line, with the reader and
// without, in turns; the reader's cost is what a run with it takes more.
bool start_cost_met() {
    constexpr int ROUNDS = 41;
    constexpr double TARGET = 3.0;
    const std::vector<std::string> tool = {"/bin/echo", "a line"};
    const std::string reader = output_reader_beside_program();
    std::vector<double> with_reader;
    std::vector<double> alone;
    for (int round = 0; round < ROUNDS; ++round) {
        for (const bool with : {true, false}) {
            const auto start = Clock::now();
            const ProcessResult result =
                run_process(tool, std::chrono::seconds(60), append_chunk, OutputLock(),
                            with ? std::optional(reader) : std::nullopt);
            if (!std::holds_alternative<ProcessOutput>(result)) {
                std::printf("a run failed\n");
                return false;
            }
            (with ? with_reader : alone).push_back(milliseconds_between(start, Clock::now()));
        }
    }
    return report_ratio("a run with the output reader", median(with_reader), median(alone), TARGET,
                        "ms");
}

int measure() {
    const ScratchDir scratch("handover");
    if (!scratch.valid()) {
        return SETUP_FAILED;
    }
    const std::filesystem::path dir = scratch.path();
    std::ofstream(dir / "bin2iso") << TOOL;
    std::filesystem::permissions(dir / "bin2iso", std::filesystem::perms::owner_all);
    if (chdir(scratch.path().c_str()) != 0) {
        return SETUP_FAILED;
    }
    BenchWindow window(scratch.path(), std::nullopt);
    if (!window.show()) {
        return SETUP_FAILED;
    }
    window.app->_on_bin2iso();
    if (!wait_for(dir / "printed", 120'000)) {
        std::printf("the tool did not print its 100 MB: %s\n",
                    window.dialogs.shown_texts().join("; ").toLocal8Bit().constData());
        return SETUP_FAILED;
    }
    // Let the worker take what is left in the pipes.
    QTest::qWait(500);
    const long program_kib = status_kib("self", "VmRSS");
    const pid_t reader = started_reader();
    if (reader < 0) {
        std::printf("the output reader is not running: %s\n",
                    window.dialogs.shown_texts().join("; ").toLocal8Bit().constData());
        return SETUP_FAILED;
    }
    const long reader_kib = status_kib(std::to_string(reader), "VmHWM");

    std::ifstream tool_pid(dir / "tool.pid");
    pid_t tool = 0;
    if (tool_pid >> tool && tool > 0) {
        kill(tool, SIGKILL);
    }

    std::printf("program (VmRSS) %ld KiB, output reader (VmHWM) %ld KiB, ratio %.4f; "
                "target: the reader at most %ld KiB\n",
                program_kib, reader_kib,
                static_cast<double>(reader_kib) / static_cast<double>(program_kib),
                READER_LIMIT_KIB);
    const bool met = reader_kib > 0 && reader_kib <= READER_LIMIT_KIB;
    std::printf("%s\n", met ? "target met" : "target MISSED");
    return met ? TARGET_MET : TARGET_MISSED;
}

} // namespace

int main(int argc, char** argv) {
    const auto application = offscreen_application(argc, argv);
    const bool start_met = start_cost_met();
    const int memory = measure();
    const int result = memory == TARGET_MET && !start_met ? TARGET_MISSED : memory;
    std::fflush(stdout);
    // The worker still holds the 100 MB it read; the measurement is done.
    std::_Exit(result);
}
