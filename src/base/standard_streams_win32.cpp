#include "base/standard_streams.h"

namespace brenvik {

// Nothing to do: the standard handles are values kept apart from the handles the program
// opens, so a file of its own never takes their place, and the runner gives a tool the null
// device where the program has no standard input (a program started without a console).
void open_standard_streams() {}

} // namespace brenvik
