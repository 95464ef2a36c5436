// Compresses a 200 MB ISO image to CHD through the window (select, Compress, yes, wait for
// the completion step) and with chdman started directly with the same argument vector,
// three times each in turn, and compares the median wall times.

#include "app/file_list.h"
#include "app/log_view.h"
#include "bench_app.h"
#include "bench_process.h"
#include "bench_support.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/time.h>
#include <vector>

using namespace brenvik;
using namespace brenvik::bench;

namespace {

constexpr int ROUNDS = 3;
constexpr double TARGET_RATIO = 1.03;
// 96 MiB of each kind in files of 8 MiB makes 24 files, 12 random and 12 text. The halves stay
// equal only while the total is an even number of files.
constexpr std::size_t RANDOM_BYTES = 96U << 20;
constexpr std::size_t TEXT_BYTES = 96U << 20;
constexpr std::size_t FILE_BYTES = 8U << 20;
// Reaching this limit only quits the event loop; the run then counts as failed because its watch
// has not finished.
constexpr auto RUN_LIMIT = std::chrono::minutes(30);

// splitmix64: fixed, fast and good enough that the random part does not compress.
class Random {
public:
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

private:
    // The fixed seed gives the same file contents on every execution, so results can be compared
    // between executions.
    std::uint64_t state_ = 20240611;
};

std::string random_bytes(Random& random, std::size_t size) {
    std::string bytes(size, '\0');
    // Each word supplies eight bytes, lowest first, and the inner bound cuts the last one short: a
    // size of 10 takes eight bytes from the first word and two from the second.
    for (std::size_t offset = 0; offset < size; offset += 8) {
        const std::uint64_t word = random.next();
        for (std::size_t k = 0; k < 8 && offset + k < size; ++k) {
            bytes[offset + k] = static_cast<char>((word >> (8 * k)) & 0xFF);
        }
    }
    return bytes;
}

// Words drawn at random: text that compresses to about a third.
std::string text_bytes(Random& random, std::size_t size) {
    static constexpr std::array<std::string_view, 16> words = {
        "disc ",   "track ", "sector ", "mode2 ",   "audio ", "index ", "pregap ", "level ",
        "memory ", "card ",  "save ",   "loading ", "stage ", "boss ",  "menu ",   "sound\n"};
    std::string text;
    // The longest word has 8 characters and the loop stops once `size` is reached, so the text
    // overshoots by at most 7 and never outgrows this reservation. The resize below trims the
    // excess.
    text.reserve(size + 16);
    while (text.size() < size) {
        text += words[random.next() % words.size()];
    }
    text.resize(size);
    return text;
}

// A directory of files, half random and half text, made into an ISO image by genisoimage.
bool make_image(const std::string& scratch, const std::string& image) {
    const std::string data = scratch + "/data";
    std::filesystem::create_directory(data);
    Random random;
    for (std::size_t made = 0; made < RANDOM_BYTES + TEXT_BYTES; made += FILE_BYTES) {
        // Even file numbers are random and odd ones text: file0.dat, file1.txt, file2.dat and so
        // on. Both kinds draw from the one generator, so changing this order changes the contents
        // as well.
        const bool text = (made / FILE_BYTES) % 2 == 1;
        const std::string path =
            data + "/file" + std::to_string(made / FILE_BYTES) + (text ? ".txt" : ".dat");
        std::ofstream file(path, std::ios::binary);
        file << (text ? text_bytes(random, FILE_BYTES) : random_bytes(random, FILE_BYTES));
        if (!file.good()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
    }
    const int status = run_quietly({"genisoimage", "-quiet", "-R", "-o", image, data});
    std::error_code error;
    // The source files go whether or not the image was made, before the status is looked at, so
    // they take no scratch space during the timed runs.
    std::filesystem::remove_all(data, error);
    if (status != 0) {
        std::fprintf(stderr, "genisoimage failed (%d)\n", status);
        return false;
    }
    return true;
}

// Shared by the window that yields the argument vector and by the timed windows, so that all of
// them search for tools in the same places and list the same directory.
struct Setup {
    std::string tools_dir;
    std::optional<std::string> path_env;
    std::string images;
};

// A window listing the images with the one image selected and CHD chosen.
bool prepare(BenchWindow& window, const Setup& setup) {
    BrenvikApp& app = *window.app;
    if (!window.show() || !app.tools_available.available("chdman")) {
        std::fprintf(stderr, "chdman was not found along PATH\n");
        return false;
    }
    app.dir_var.set(QString::fromStdString(setup.images));
    app._populate_file_list();
    // Exactly one entry is accepted, because item 0 is taken as the image without looking at its
    // name.
    if (app.file_tree->topLevelItemCount() != 1) {
        return false;
    }
    app.file_tree->setCurrentItem(app.file_tree->topLevelItem(0));
    app.format_var.set(QStringLiteral("chd"));
    // Selecting the item must have filled selected_file; main dereferences it after a true result
    // without another test.
    return app.selected_file.has_value();
}

// Selects the image, presses Compress (the question is answered yes) and waits for the
// completion step.
double compress_through_app(const Setup& setup, const std::string& output) {
    // The window is built, shown and filled before the clock starts, so only the compression and
    // its completion are timed.
    BenchWindow window(setup.tools_dir, setup.path_env);
    if (!prepare(window, setup)) {
        return -1.0;
    }
    BrenvikApp& app = *window.app;
    QEventLoop loop;
    // The watch is bound before _on_compress runs, since the started status may be set during that
    // call and would otherwise be missed.
    CommandWatch watch(app, loop, QStringLiteral("Compressing..."));
    QTimer::singleShot(RUN_LIMIT, &loop, &QEventLoop::quit);
    const Clock::time_point start = Clock::now();
    app._on_compress();
    if (watch.started()) {
        loop.exec();
    }
    const Clock::time_point end = Clock::now();
    const QStringList log = app.log_text->lines();
    // The watch sees only the status text, so success also needs the closing log line and the
    // output file. A run ended by the time limit fails on the first test.
    if (!watch.finished() || log.isEmpty() ||
        log.back() != QStringLiteral("Command completed successfully.") ||
        !std::filesystem::exists(output)) {
        std::fprintf(stderr, "the compression through the window failed: %s | %s\n",
                     qPrintable(window.dialogs.shown_texts().join(QStringLiteral("; "))),
                     qPrintable(log.join(QStringLiteral(" | ")).right(400)));
        return -1.0;
    }
    return milliseconds_between(start, end);
}

// Starts and waits for the tool within the timed stretch. Failure is -1.0, as in
// compress_through_app, which no real duration on a steady clock can equal.
double compress_directly(const ArgumentVector& cmd, const std::string& output) {
    const Clock::time_point start = Clock::now();
    const int status = run_quietly(cmd);
    const Clock::time_point end = Clock::now();
    if (status != 0 || !std::filesystem::exists(output)) {
        std::fprintf(stderr, "chdman failed (%d)\n", status);
        return -1.0;
    }
    return milliseconds_between(start, end);
}

// Processor time, user and system, of this process or of its waited-for children.
double cpu_seconds(int who) {
    // The counters are running totals, so a caller takes the difference of two readings. With
    // RUSAGE_CHILDREN a child is counted only once it has ended and been waited for.
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv) {
    // Declared first, so it is destroyed last and outlives every window made below.
    const auto application = offscreen_application(argc, argv);
    ScratchDir scratch("compress");
    // Nothing is ever put into this directory; as the windows' tools directory it leaves chdman to
    // be found through PATH.
    ScratchDir no_tools("compress-tools");
    if (!scratch.valid() || !no_tools.valid()) {
        return SETUP_FAILED;
    }
    const std::string images = scratch.path() + "/images";
    const std::string image = images + "/game.iso";
    const std::string output = images + "/game.chd";
    std::filesystem::create_directory(images);
    if (!make_image(scratch.path(), image)) {
        return SETUP_FAILED;
    }

    const char* path_env = std::getenv("PATH");
    // An unset PATH is passed on as no value, which stays distinct from a PATH that is set but
    // empty.
    const Setup setup{no_tools.path(),
                      path_env ? std::optional<std::string>(path_env) : std::nullopt, images};
    // The vector the window builds is the one chdman is started with directly.
    std::optional<ArgumentVector> cmd;
    {
        // The inner block destroys this window before the first timed run. If prepare fails, `cmd`
        // stays empty and the setup is reported as failed.
        BenchWindow window(setup.tools_dir, setup.path_env);
        if (prepare(window, setup)) {
            const BrenvikApp& app = *window.app;
            cmd = window.app->_build_compress_cmd(compress_request(
                *app.selected_file, app.selected_dir, "chd", app.engine_var.get().toStdString(),
                app.use_source_name_var.get()));
        }
    }
    if (!cmd) {
        return SETUP_FAILED;
    }

    std::vector<double> app_ms;
    std::vector<double> direct_ms;
    std::vector<double> app_chdman_cpu_s;
    std::vector<double> direct_chdman_cpu_s;
    std::vector<double> app_own_cpu_s;
    for (int round = 0; round < ROUNDS; ++round) {
        // Alternating who goes first keeps drift in the machine's speed or caches from favouring
        // one side. Round 0 runs window then direct, round 1 direct then window, round 2 window
        // then direct.
        const bool app_first = round % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            std::error_code error;
            // A file left by the previous turn would satisfy the existence check even if this turn
            // wrote nothing. On the first turn there is none, and that is no error.
            std::filesystem::remove(output, error);
            // In round 1 app_first is false, so turn 0 compares true with false and runs chdman
            // directly, and turn 1 goes through the window.
            const bool through_app = (turn == 0) == app_first;
            const double children_before = cpu_seconds(RUSAGE_CHILDREN);
            const double own_before = cpu_seconds(RUSAGE_SELF);
            const double ms =
                through_app ? compress_through_app(setup, output) : compress_directly(*cmd, output);
            // One failed turn ends the whole benchmark, so the medians never rest on fewer samples
            // or on a -1.0.
            if (ms < 0) {
                return SETUP_FAILED;
            }
            (through_app ? app_ms : direct_ms).push_back(ms);
            (through_app ? app_chdman_cpu_s : direct_chdman_cpu_s)
                .push_back(cpu_seconds(RUSAGE_CHILDREN) - children_before);
            // The window's own time is kept apart from the tool's, and only for turns that had a
            // window.
            if (through_app) {
                app_own_cpu_s.push_back(cpu_seconds(RUSAGE_SELF) - own_before);
            }
        }
    }

    std::printf("%s (%.1f MiB) to CHD: %s\n", image.c_str(),
                static_cast<double>(std::filesystem::file_size(image)) / (1 << 20),
                std::string(command_line_text(*cmd)).c_str());
    std::printf("through the window ms: %s\n", samples_text(app_ms).c_str());
    std::printf("chdman directly ms:    %s\n", samples_text(direct_ms).c_str());
    std::printf("chdman cpu s, through the window: %s; directly: %s; the window's own: %s\n",
                samples_text(app_chdman_cpu_s).c_str(), samples_text(direct_chdman_cpu_s).c_str(),
                samples_text(app_own_cpu_s).c_str());
    // With three samples the median is the middle one, so a single slow turn does not decide.
    // Medians of 10300 and 10000 ms give 1.03, which still meets the target.
    const bool met =
        report_ratio("compression to CHD", median(app_ms), median(direct_ms), TARGET_RATIO, "ms");
    return met ? TARGET_MET : TARGET_MISSED;
}
