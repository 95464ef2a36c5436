#include "browser/file_scan.h"

#include "base/ascii_case.h"
#include "base/path_form.h"
#include "base/utf8.h"
#include "browser/directory_reader.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

namespace brenvik {

namespace {

std::string one_decimal(double value, std::string_view unit) {
    // to_chars rounds the exact binary value, an exact tie to even, and never consults
    // the locale, so the text is the same in every language.
    char digits[64];
    const auto result =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1);
    std::string out(digits, result.ptr);
    out += ' ';
    out += unit;
    return out;
}

} // namespace

std::string human_size(std::uint64_t bytes) {
    static constexpr std::string_view units[] = {"B", "KB", "MB", "GB", "TB"};
    auto value = static_cast<double>(bytes);
    for (const std::string_view unit : units) {
        if (value < 1024.0) {
            return one_decimal(value, unit);
        }
        value /= 1024.0;
    }
    return one_decimal(value, "PB");
}

bool is_supported_image(std::string_view name) {
    const std::string extension = ascii_lower(file_extension(name));
    return std::find(SUPPORTED_EXTENSIONS.begin(), SUPPORTED_EXTENSIONS.end(), extension) !=
           SUPPORTED_EXTENSIONS.end();
}

ScanResult scan_directory(const std::string& dir_text, const NameOrder& order) {
    return scan_directory(dir_text, order, system_directory_reader());
}

ScanResult scan_directory(const std::string& dir_text, const NameOrder& order,
                          const DirectoryReader& reader, PathStyle style) {
    const std::string dir = normal_directory_path(dir_text, style);
    if (!reader.is_directory(dir)) {
        return ScanFailure{ScanFailure::Kind::NotFound, dir, {}};
    }
    ListResult listed = reader.list(dir);
    if (auto* failure = std::get_if<ListFailure>(&listed)) {
        const auto kind = failure->kind == ListFailure::Kind::PermissionDenied
                              ? ScanFailure::Kind::PermissionDenied
                              : ScanFailure::Kind::Other;
        return ScanFailure{kind, dir, std::move(failure->description)};
    }
    // Only names with a supported extension can become rows, so the others are neither
    // sorted nor examined; a stable order of the rest is the order the full list would
    // give them.
    std::vector<ListedEntry> entries = std::move(std::get<std::vector<ListedEntry>>(listed));
    std::erase_if(entries,
                  [](const ListedEntry& entry) { return !is_supported_image(entry.name); });
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (ListedEntry& entry : entries) {
        names.push_back(std::move(entry.name));
    }

    ScanListing listing{dir, {}};
    for (const std::size_t index : order(names)) {
        const std::string& name = names[index];
        const std::optional<FileStatus>& status = entries[index].status;
        std::string id = join_path(dir, name, style);
        // The listing's own status where it has one: asking again opens each file, a round
        // trip to the server on a network share. Without one (a link, whose target decides,
        // or a listing that tells no status) the reader asks, following links.
        std::optional<std::uint64_t> size;
        if (status) {
            if (!status->regular_file) {
                continue;
            }
            size = status->size;
        } else {
            if (!reader.is_regular_file(id)) {
                continue;
            }
            size = reader.file_size(id);
        }
        std::string type = ascii_upper(file_extension(name));
        std::string display = shown_utf8(name);
        listing.rows.push_back(FileRow{std::move(id), name, std::move(display),
                                       size ? human_size(*size) : "?", std::move(type)});
    }
    return listing;
}

std::string scan_failure_message(const ScanFailure& failure) {
    switch (failure.kind) {
    case ScanFailure::Kind::NotFound:
        return "Directory not found:\n" + failure.path_text;
    case ScanFailure::Kind::PermissionDenied:
        return "Permission denied:\n" + failure.path_text;
    case ScanFailure::Kind::Other:
        break;
    }
    return "Could not list the directory:\n" + failure.path_text + "\n" + failure.description;
}

std::optional<std::string> selected_directory(const ScanResult& result) {
    if (const auto* listing = std::get_if<ScanListing>(&result)) {
        return listing->dir;
    }
    const auto& failure = std::get<ScanFailure>(result);
    if (failure.kind == ScanFailure::Kind::NotFound) {
        return std::nullopt;
    }
    return failure.path_text;
}

} // namespace brenvik
