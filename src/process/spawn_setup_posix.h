#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace brenvik {

// What a started program reads as its standard input: this program's own, except where that
// is a terminal, from which a program in a process group of its own would be stopped the
// moment it read, and its prompt could not be seen in the log anyway; the null device then,
// and where this program has no standard input.
int tool_input();

// Where one descriptor of this process goes in a started program: `from` (or the null
// device) takes the number `at` there.
struct PlacedEnd {
    static constexpr int NULL_DEVICE = -1;
    int from = NULL_DEVICE;
    int at = 0;
};

// Starts the file `argv[0]` (no PATH search: a bare name is the file in the working
// directory) with the arguments `argv`, every end of `placed` at its place, and no other
// descriptor, also none this process inherited without close-on-exec (from a launcher, a
// terminal multiplexer). The places are 0, 1, 2 and, without a gap, any above. It leads a process
// group of its own, so that ending the group ends whatever it starts and a Ctrl+C meant for this
// program's terminal group misses it, and starts with no signal blocked and SIGPIPE at its default,
// whatever the starting thread had, as when started from a shell. Gives 0 and its id, or the error:
// glibc, musl and macOS report a failed exec (ENOENT, EACCES, ENOEXEC) as posix_spawn's own result.
int spawn_program(const std::vector<std::string>& argv, const std::vector<PlacedEnd>& placed,
                  pid_t& pid);

} // namespace brenvik
