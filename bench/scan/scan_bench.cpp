// Lists a directory of 100,000 entries, half of them ISO images and CUE sheets, into the
// window's file list, and compares the time with find(1) printing the size and name of
// every file of the same directory.

#include "app/file_list.h"
#include "bench_app.h"
#include "bench_process.h"
#include "bench_support.h"
#include "browser/file_scan.h"
#include "browser/name_order.h"

#include <QApplication>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace brenvik;
using namespace brenvik::bench;

namespace {

constexpr unsigned ENTRIES = 100000;
// An odd number of rounds, so each median is a time that was really measured.
constexpr int ROUNDS = 7;
constexpr double TARGET_RATIO = 3.0;

// Names of four kinds, created in a scrambled order so that the directory does not list
// them sorted; sizes up to 700 MB, made by ftruncate, so the files take no space.
bool make_entries(const std::string& dir) {
    for (unsigned created = 0; created < ENTRIES; ++created) {
        // 7919 shares no factor with 100,000, so the remainder takes every value from 0 to 99,999
        // exactly once and no name repeats: file 0 gets index 0, file 1 gets 7919, file 13 gets
        // 102,947 - 100,000 = 2947.
        const unsigned index = static_cast<unsigned>((created * 7919ULL) % ENTRIES);
        char name[64];
        // Remainders 0 and 1 make the images and sheets, so exactly ENTRIES / 2 files belong in
        // the list. The upper-case CUE counts too: a scan that matched only lower-case extensions
        // would come up 25,000 rows short and fail the run.
        switch (index % 4) {
        case 0:
            std::snprintf(name, sizeof name, "Game %05u (Europe).iso", index);
            break;
        case 1:
            std::snprintf(name, sizeof name, "disc %05u.CUE", index);
            break;
        case 2:
            std::snprintf(name, sizeof name, "Track %05u.bin", index);
            break;
        default:
            std::snprintf(name, sizeof name, "notes %05u.txt", index);
            break;
        }
        const std::string path = dir + "/" + name;
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror(path.c_str());
            return false;
        }
        // The 64-bit factor keeps the product from wrapping at 32 bits. Index 0 gives an empty
        // file; index 1 gives 2654435761 - 3 * 734003200 = 452426161 bytes, about 431 MB.
        const auto size = static_cast<off_t>((index * 2654435761ULL) % (700ULL << 20));
        // The outcome is kept rather than returned at once, so that the descriptor is closed on
        // success and failure alike.
        const bool sized = ::ftruncate(fd, size) == 0;
        ::close(fd);
        if (!sized) {
            std::perror(path.c_str());
            return false;
        }
    }
    return true;
}

// The time covers starting the process and waiting for its end as well as the listing itself. A
// failed run gives -1, which no real duration can be.
double time_find(const std::string& dir) {
    const Clock::time_point start = Clock::now();
    const int status =
        run_quietly({"find", dir, "-maxdepth", "1", "-type", "f", "-printf", "%s %f\n"});
    const Clock::time_point end = Clock::now();
    return status == 0 ? milliseconds_between(start, end) : -1.0;
}

// The scan and the list fill as "Refresh" runs them, up to the list painted with its rows.
double time_list(BenchWindow& window, const std::string& dir) {
    BrenvikApp& app = *window.app;
    // Rows of the previous run are dropped, and the events this causes handled, before the clock
    // starts, so that each run fills an empty list.
    app.file_tree->clear();
    QCoreApplication::processEvents();
    app.dir_var.set(QString::fromStdString(dir));
    const Clock::time_point start = Clock::now();
    app._populate_file_list();
    // repaint() paints before it returns, where update() would only queue the painting and leave
    // it out of the measured time.
    app.file_tree->viewport()->repaint();
    const Clock::time_point end = Clock::now();
    QCoreApplication::processEvents();
    // A run counts only if all 50,000 rows arrived and no dialog was shown; otherwise a scan that
    // stopped early would pass for a fast one.
    const bool complete = app.file_tree->topLevelItemCount() == static_cast<int>(ENTRIES / 2) &&
                          window.dialogs.shown.empty();
    return complete ? milliseconds_between(start, end) : -1.0;
}

double time_core_scan(const std::string& dir) {
    const Clock::time_point start = Clock::now();
    const ScanResult result = scan_directory(dir, name_order);
    const Clock::time_point end = Clock::now();
    // The result holds one of several types; get_if gives null when it is not a listing, which
    // makes the run a failure.
    const auto* listing = std::get_if<ScanListing>(&result);
    return listing != nullptr && listing->rows.size() == ENTRIES / 2
               ? milliseconds_between(start, end)
               : -1.0;
}

} // namespace

int main(int argc, char** argv) {
    const auto application = offscreen_application(argc, argv);
    ScratchDir scratch("scan");
    ScratchDir no_tools("scan-tools");
    if (!scratch.valid() || !no_tools.valid() || !make_entries(scratch.path())) {
        return SETUP_FAILED;
    }
    BenchWindow window(no_tools.path(), std::nullopt);
    if (!window.show()) {
        std::fprintf(stderr, "the window was not exposed\n");
        return SETUP_FAILED;
    }

    std::vector<double> list_ms;
    std::vector<double> find_ms;
    std::vector<double> core_ms;
    // One unmeasured run of each fills the caches.
    if (time_list(window, scratch.path()) < 0 || time_find(scratch.path()) < 0) {
        std::fprintf(stderr, "listing %s failed: %s\n", scratch.path().c_str(),
                     qPrintable(window.dialogs.shown_texts().join(QStringLiteral("; "))));
        return SETUP_FAILED;
    }
    for (int round = 0; round < ROUNDS; ++round) {
        const bool list_first = round % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            // Even rounds run the list first, odd rounds find, so neither always follows the
            // other. In round 1, turn 0 compares true with false and runs find; turn 1 compares
            // false with false and runs the list.
            if ((turn == 0) == list_first) {
                list_ms.push_back(time_list(window, scratch.path()));
            } else {
                find_ms.push_back(time_find(scratch.path()));
            }
        }
        core_ms.push_back(time_core_scan(scratch.path()));
    }
    // Failed runs are caught before any median is taken, since a -1 among the samples would pull
    // it down.
    for (const auto* samples : {&list_ms, &find_ms, &core_ms}) {
        for (const double sample : *samples) {
            if (sample < 0) {
                std::fprintf(stderr, "a measured run failed\n");
                return SETUP_FAILED;
            }
        }
    }

    std::printf("%u entries, %u listed, in %s\n", ENTRIES, ENTRIES / 2, scratch.path().c_str());
    std::printf("list fill ms:  %s\n", samples_text(list_ms).c_str());
    std::printf("find ms:       %s\n", samples_text(find_ms).c_str());
    std::printf("core scan ms:  %s (scan_directory alone, for information)\n",
                samples_text(core_ms).c_str());
    const bool met =
        report_ratio("scan and list fill", median(list_ms), median(find_ms), TARGET_RATIO, "ms");
    return met ? TARGET_MET : TARGET_MISSED;
}
