#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the stand-in tool needs from the system it runs on. Each platform's file gives it,
// and the program's entry, which hands the arguments to run() in UTF-8 (on Windows an
// unpaired surrogate in WTF-8's three bytes, as the program holds it).
namespace brenvik::standin {

enum class Stream { Output, Error };

// Carries out the actions that the arguments after the first spell out; gives the exit
// status.
int run(const std::vector<std::string>& argv);

// Writes all of `bytes` to the stream as they are, line ends untranslated.
bool write_stream(Stream stream, std::string_view bytes);

bool write_file(const std::string& path, std::string_view contents);

[[noreturn]] void exit_with(std::uint32_t code);

std::uint64_t own_process_id();

// Starts this program again with `arguments` and leaves it running; the copy holds this
// one's standard streams. `own_path` is how this program was started, for a system that
// cannot tell a program where its own file lies.
bool start_copy(const std::string& own_path, const std::vector<std::string>& arguments);

// Points standard output and standard error at the null device, so that this process no
// longer holds what they were.
bool release_streams();

// Whether writing to the descriptor (POSIX) or handle (Windows) with that number worked.
bool write_to(std::uint64_t number);

// The numbers of every open descriptor, where the system can tell.
std::optional<std::vector<std::uint64_t>> open_descriptors();

// What standard input is: "null device", "closed" or "something else".
std::string describe_input();

// Writes into a pipe whose reading end is closed and gives whether that worked; with
// SIGPIPE at its default, POSIX ends the process instead.
bool write_into_broken_pipe();

} // namespace brenvik::standin
