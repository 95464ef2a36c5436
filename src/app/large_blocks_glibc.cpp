#include "app/large_blocks.h"

#include <malloc.h>

namespace brenvik {

namespace {
// Growing a block below this size copies and faults in a few milliseconds' worth at most,
// and far smaller blocks come and go often enough that the heap should keep serving them.
constexpr int MAPPED_FROM_BYTES = 1024 * 1024;
} // namespace

void map_large_blocks_apart() {
    // A fixed threshold also ends glibc's raising of it. glibc refuses only a threshold above
    // 32 MiB, so this cannot fail.
    mallopt(M_MMAP_THRESHOLD, MAPPED_FROM_BYTES);
}

} // namespace brenvik
