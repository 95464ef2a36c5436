// Lists a folder of 20,000 ISO images with the program's scan, built for Windows and run
// under wine, and compares the time with a plain FindFirstFileExW / FindNextFileW loop over
// the same folder that keeps every entry's name and size and does nothing else.

#include "base/wide_text.h"
#include "bench_support.h"
#include "browser/file_scan.h"

#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <windows.h>

using namespace brenvik;
using namespace brenvik::bench;

namespace {

constexpr unsigned IMAGES = 20000;
constexpr int ROUNDS = 5;
constexpr double TARGET_RATIO = 2.0;

// Created in a scrambled order, so that the folder does not list them sorted, with sizes up
// to 700 MB set without writing a byte.
bool make_images(const std::wstring& dir) {
    for (unsigned created = 0; created < IMAGES; ++created) {
        const unsigned index = static_cast<unsigned>((created * 7919ULL) % IMAGES);
        const std::wstring path = dir + L"\\Game " + std::to_wstring(index) + L" (Europe).iso";
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "cannot create %s: %s\n", utf8_from_wide(path).c_str(),
                         system_message(GetLastError()).c_str());
            return false;
        }
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>((index * 2654435761ULL) % (700ULL << 20));
        const bool sized = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
        CloseHandle(file);
        if (!sized) {
            std::fprintf(stderr, "cannot size %s\n", utf8_from_wide(path).c_str());
            return false;
        }
    }
    return true;
}

// The Windows build of the core has no ICU, so the rows keep the listing's order.
std::vector<std::size_t> listing_order(const std::vector<std::string>& names) {
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    return order;
}

double time_scan(const std::string& dir) {
    const Clock::time_point start = Clock::now();
    const ScanResult result = scan_directory(dir, listing_order);
    const Clock::time_point end = Clock::now();
    const auto* listing = std::get_if<ScanListing>(&result);
    return listing != nullptr && listing->rows.size() == IMAGES ? milliseconds_between(start, end)
                                                                : -1.0;
}

// The same search as the program's listing, with the flags it uses.
double time_find(const std::wstring& dir) {
    const Clock::time_point start = Clock::now();
    WIN32_FIND_DATAW entry{};
    const HANDLE search =
        FindFirstFileExW((dir + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        return -1.0;
    }
    std::vector<std::pair<std::wstring, std::uint64_t>> entries;
    do {
        const std::wstring_view name = entry.cFileName;
        if (name != L"." && name != L"..") {
            entries.emplace_back(name, (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) |
                                           entry.nFileSizeLow);
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    const Clock::time_point end = Clock::now();
    return entries.size() == IMAGES ? milliseconds_between(start, end) : -1.0;
}

} // namespace

// The empty folder to fill comes as the argument, as a Windows path.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: winscan_bench EMPTY_FOLDER\n");
        return SETUP_FAILED;
    }
    const std::wstring dir = argv[1];
    const std::string dir_text = utf8_from_wide(dir);
    if (!make_images(dir)) {
        return SETUP_FAILED;
    }

    std::vector<double> scan_ms;
    std::vector<double> find_ms;
    // One unmeasured run of each fills the caches.
    if (time_scan(dir_text) < 0 || time_find(dir) < 0) {
        std::fprintf(stderr, "listing %s failed\n", dir_text.c_str());
        return SETUP_FAILED;
    }
    for (int round = 0; round < ROUNDS; ++round) {
        const bool scan_first = round % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == scan_first) {
                scan_ms.push_back(time_scan(dir_text));
            } else {
                find_ms.push_back(time_find(dir));
            }
        }
    }
    for (const auto* samples : {&scan_ms, &find_ms}) {
        for (const double sample : *samples) {
            if (sample < 0) {
                std::fprintf(stderr, "a measured run failed\n");
                return SETUP_FAILED;
            }
        }
    }

    std::printf("%u images in %s\n", IMAGES, dir_text.c_str());
    std::printf("scan ms:  %s\n", samples_text(scan_ms).c_str());
    std::printf("find ms:  %s\n", samples_text(find_ms).c_str());
    const bool met = report_ratio("scan", median(scan_ms), median(find_ms), TARGET_RATIO, "ms");
    return met ? TARGET_MET : TARGET_MISSED;
}
