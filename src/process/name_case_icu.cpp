#include "process/name_case.h"

#include <cstdint>
#include <limits>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/utypes.h>

namespace brenvik {

CaseFoldResult fold_name_case(std::string_view name) {
    if (name.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return CaseFoldFailure{"the path is too long to fold its letter case"};
    }
    std::string folded;
    icu::StringByteSink<std::string> sink(&folded, static_cast<std::int32_t>(name.size()));
    UErrorCode status = U_ZERO_ERROR;
    // ICU copies an ill-formed UTF-8 sequence unchanged, so a name's stray bytes stay apart
    // from every letter.
    icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT,
                           icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())),
                           sink, nullptr, status);
    if (U_FAILURE(status)) {
        return CaseFoldFailure{std::string("ICU cannot fold the letter case of the path: ") +
                               u_errorName(status)};
    }
    return folded;
}

} // namespace brenvik
