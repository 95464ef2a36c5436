#pragma once

#include "base/path_form.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brenvik {

class DirectoryReader;

inline constexpr std::array<std::string_view, 2> SUPPORTED_EXTENSIONS = {".iso", ".cue"};

// "1.2 KB", "700.0 MB": one decimal, ties to even, independent of the locale.
std::string human_size(std::uint64_t bytes);

bool is_supported_image(std::string_view name);

// One listed file.
struct FileRow {
    std::string id;           // the path handed to the tools: the directory joined with
                              // the name, in the name's exact bytes
    std::string name;         // the exact bytes of the name
    std::string display_name; // `name` as valid UTF-8 (replacement characters, shown_utf8)
    std::string size_text;    // human_size, or "?"
    std::string type_text;    // ".ISO" or ".CUE"
};

struct ScanListing {
    std::string dir; // the directory listed, in the form the scan opened it; the rows lie in it
    std::vector<FileRow> rows;
};

struct ScanFailure {
    enum class Kind {
        NotFound,         // not an existing directory, or it cannot be examined
        PermissionDenied, // the directory exists but listing it is refused
        Other,            // listing failed for another reason; `description` says why
    };
    Kind kind = Kind::Other;
    std::string path_text; // the directory in the form the scan opened it
    std::string description;
};

using ScanResult = std::variant<ScanListing, ScanFailure>;

// What the error box says of `failure`: what went wrong, the directory on a line of its own
// and, for Kind::Other, the system's reason on the next.
std::string scan_failure_message(const ScanFailure& failure);

// The directory that compressions write into after a scan that gave `result`: the one the scan
// opened, which on Windows is not the text typed when that ends in blanks or dots. A listed
// directory is chosen, and so is one that exists but could not be listed; one that was not
// found gives nothing and leaves the previous choice.
std::optional<std::string> selected_directory(const ScanResult& result);

// Gives the indexes of `names` in display order (name_order.h holds the real one; it
// lives apart because it needs ICU).
using NameOrder = std::function<std::vector<std::size_t>(const std::vector<std::string>&)>;

// Lists `dir_text` (taken as typed, but for the ending that Windows drops, as
// normal_directory_path says; "" means the working directory) one level deep, rows in
// `order`.
ScanResult scan_directory(const std::string& dir_text, const NameOrder& order);
// The same through `reader`, which makes every file-system call (directory_reader.h), with
// paths written in `style`.
ScanResult scan_directory(const std::string& dir_text, const NameOrder& order,
                          const DirectoryReader& reader, PathStyle style = native_path_style());

} // namespace brenvik
