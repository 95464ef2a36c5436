// The stand-in tool of the log benchmark: prints COUNT lines to standard output, closes it
// and writes the steady-clock time in nanoseconds to STAMP_FILE as its last act, so that
// the benchmark can time from the tool's end. Usage: print_lines COUNT STAMP_FILE

#include "tool_lines.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

bool write_all(const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result =
            ::write(STDOUT_FILENO, bytes.data() + written, bytes.size() - written);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(result);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s COUNT STAMP_FILE\n", argv[0]);
        return 2;
    }
    const std::size_t count = std::strtoull(argv[1], nullptr, 10);
    std::string chunk;
    for (std::size_t index = 0; index < count; ++index) {
        chunk += brenvik::bench::tool_line(index);
        chunk += '\n';
        if (chunk.size() >= (1U << 20)) {
            if (!write_all(chunk)) {
                return 1;
            }
            chunk.clear();
        }
    }
    if (!write_all(chunk)) {
        return 1;
    }
    ::close(STDOUT_FILENO);

    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::FILE* stamp = std::fopen(argv[2], "w");
    if (stamp == nullptr) {
        return 1;
    }
    std::fprintf(stamp, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    return std::fclose(stamp) == 0 ? 0 : 1;
}
