// The stand-in tool of the log benchmark: prints to standard output, closes it and writes
// the steady-clock time in nanoseconds to STAMP_FILE as its last act, so that the benchmark
// can time from the tool's end. It prints either COUNT lines, or one line of LENGTH
// characters with a blank as every BLANK_EVERY-th (none when 0):
//   print_lines STAMP_FILE lines COUNT
//   print_lines STAMP_FILE line LENGTH BLANK_EVERY

#include "tool_lines.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

bool print_many_lines(std::size_t count) {
    std::string chunk;
    for (std::size_t index = 0; index < count; ++index) {
        chunk += brenvik::bench::tool_line(index);
        chunk += '\n';
        if (chunk.size() >= (1U << 20)) {
            if (!write_all(chunk)) {
                return false;
            }
            chunk.clear();
        }
    }
    return write_all(chunk);
}

int usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s STAMP_FILE lines COUNT\n"
                 "       %s STAMP_FILE line LENGTH BLANK_EVERY\n",
                 program, program);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool printed = false;
    if (argc == 4 && std::strcmp(argv[2], "lines") == 0) {
        printed = print_many_lines(std::strtoull(argv[3], nullptr, 10));
    } else if (argc == 5 && std::strcmp(argv[2], "line") == 0) {
        printed = write_all(brenvik::bench::dotted_line(std::strtoull(argv[3], nullptr, 10),
                                                        std::strtoull(argv[4], nullptr, 10)) +
                            '\n');
    } else {
        return usage(argv[0]);
    }
    if (!printed) {
        return 1;
    }
    ::close(STDOUT_FILENO);

    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::FILE* stamp = std::fopen(argv[1], "w");
    if (stamp == nullptr) {
        return 1;
    }
    std::fprintf(stamp, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    return std::fclose(stamp) == 0 ? 0 : 1;
}
