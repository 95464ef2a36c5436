/*
 * Closes the held handle at most once, by marking it gone afterwards.
 */
#include "base/owned_end.h"

#include <windows.h>

namespace brenvik {

void OwnedEnd::reset() {
    if (valid()) {
        CloseHandle(end_);
        end_ = NO_END;
    }
}

} // namespace brenvik
