#pragma once

#include "base/platform.h"

#include <string>

namespace brenvik {

// Whether the file system tells names apart by letter case.
enum class NameCase { Sensitive, Insensitive };

// Windows and macOS file systems ignore letter case unless set up otherwise.
inline constexpr NameCase NATIVE_NAME_CASE =
    IS_WINDOWS || IS_MACOS ? NameCase::Insensitive : NameCase::Sensitive;

// The key under which two compressions count as writing one file: the output's directory
// made absolute (against the working directory) and resolved through the file system as
// far as it exists, symbolic links and ".." included, the rest lexically; then the file
// name as it stands. With NameCase::Insensitive, letters are folded to one case (ASCII,
// Latin, Greek, Cyrillic, Armenian; other text is compared as it is). A directory that
// cannot be resolved (no permission, a name too long) raises nothing: the key is then the
// lexically normal absolute path.
std::string output_guard_key(const std::string& output_path, NameCase name_case = NATIVE_NAME_CASE);

} // namespace brenvik
