// A tool that reports its progress for a while and then writes its result, as the
// compression tools do:
//   chatty_tool MODE PIDFILE RESULT
// writes its process id to PIDFILE, then a long line to standard output and one to
// standard error every 20 ms for about 1.5 s through the C runtime, then "done" to RESULT.
// With MODE "strict" a write that fails ends it at once with code 1 and no RESULT, as a
// Python tool ends on BrokenPipeError or OSError; with "lenient" failed writes are ignored,
// as by a C tool that never checks what printf returns.
#include <cstdio>
#include <string>
#include <string_view>
#include <windows.h>

namespace {

bool write_file(const wchar_t* path, const std::string& text) {
    FILE* file = _wfopen(path, L"wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

bool report(FILE* stream, const std::string& line) {
    const bool written = std::fwrite(line.data(), 1, line.size(), stream) == line.size();
    return std::fflush(stream) == 0 && written;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4 || !write_file(argv[2], std::to_string(GetCurrentProcessId()))) {
        return 125;
    }
    const bool strict = std::wstring_view(argv[1]) == L"strict";
    // Long lines, so that a reader that holds the pipes without reading them soon leaves
    // the tool blocked on a full pipe.
    const std::string padding(4000, '.');
    for (int round = 0; round < 75; ++round) {
        const std::string progress = std::to_string(round) + padding + "\n";
        const bool reported = report(stdout, "progress " + progress);
        if (!(report(stderr, "status " + progress) && reported) && strict) {
            return 1;
        }
        Sleep(20);
    }
    return write_file(argv[3], "done") ? 0 : 125;
}
