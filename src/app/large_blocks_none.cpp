#include "app/large_blocks.h"

namespace brenvik {

// Other C libraries offer no such setting; their large blocks are left as they serve them.
void map_large_blocks_apart() {}

} // namespace brenvik
