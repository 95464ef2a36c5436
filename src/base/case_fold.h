#pragma once

#include <string>
#include <string_view>

namespace brenvik {

// Unicode's simple case folding for the letters of the alphabets most file names are written
// in (ASCII, Latin, Greek, Cyrillic, Armenian, fullwidth Latin); other text is kept as it is,
// and so are bytes that are not UTF-8: a POSIX file name may hold any.
std::string fold_case(std::string_view text);

} // namespace brenvik
