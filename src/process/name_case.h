#pragma once

#include "base/platform.h"

#include <string>
#include <string_view>
#include <variant>

// How the file system compares the letter case of names.
namespace brenvik {

// Whether the file system tells names apart by letter case.
enum class NameCase { Sensitive, Insensitive };

// Windows and macOS file systems ignore letter case unless set up otherwise.
inline constexpr NameCase NATIVE_NAME_CASE =
    IS_WINDOWS || IS_MACOS ? NameCase::Insensitive : NameCase::Sensitive;

// The system or library could not change the case of the text.
struct CaseFoldFailure {
    std::string description;
};

using CaseFoldResult = std::variant<std::string, CaseFoldFailure>;

// `name` with its letters in the one case under which a file system that ignores case looks
// names up, so that names it takes for one file give one text. On Windows that is the
// system's upper-casing by its file system rules (LCMapStringEx, invariant, not linguistic):
// letter by letter, so "ß" stays apart from "SS" and final sigma from capital sigma. It
// knows more letters than many a volume, which keeps the table of the Windows that formatted
// it, and it folds letters beyond U+FFFF (Deseret) that NTFS leaves as they are: two names
// that NTFS keeps apart may then share a text, which only holds back a second compression.
// Elsewhere it is Unicode's full case folding (ICU), which APFS compares names by: "ß" is
// "ss" and final sigma is sigma. Bytes that are not UTF-8, which a POSIX name may hold, stay
// as they are.
CaseFoldResult fold_name_case(std::string_view name);

} // namespace brenvik
