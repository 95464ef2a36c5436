#pragma once

#include "browser/file_scan.h"

#include <string>
#include <variant>

namespace brenvik {

// A scan's result as one line, so that a failed comparison shows all of it: the rows' ids
// in order, or the kind of failure with its path and the system's text.
inline std::string describe(const ScanResult& result) {
    if (const auto* listing = std::get_if<ScanListing>(&result)) {
        std::string text = "rows:";
        for (const FileRow& row : listing->rows) {
            text += " " + row.id;
        }
        return text;
    }
    const auto& failure = std::get<ScanFailure>(result);
    switch (failure.kind) {
    case ScanFailure::Kind::NotFound:
        return "not found: " + failure.path_text;
    case ScanFailure::Kind::PermissionDenied:
        return "permission denied: " + failure.path_text;
    case ScanFailure::Kind::Other:
        break;
    }
    return "other: " + failure.path_text + ": " + failure.description;
}

} // namespace brenvik
