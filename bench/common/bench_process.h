#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The outside programs a benchmark starts, on POSIX.
namespace brenvik::bench {

// Starts argv[0] (looked up along PATH when it has no slash) with standard output and
// standard error sent to /dev/null; returns the child's pid, or -1 after printing why.
pid_t start_quietly(const std::vector<std::string>& argv);

// Waits for `pid`; returns its exit code, or -1 when it did not exit normally.
int wait_for_exit(pid_t pid);

// start_quietly and wait_for_exit together.
int run_quietly(const std::vector<std::string>& argv);

} // namespace brenvik::bench
