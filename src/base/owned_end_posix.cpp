/*
 * Closes the held descriptor at most once, by marking it gone afterwards.
 */
#include "base/owned_end.h"

#include <unistd.h>

namespace brenvik {

void OwnedEnd::reset() {
    if (valid()) {
        close(end_);
        end_ = NO_END;
    }
}

} // namespace brenvik
