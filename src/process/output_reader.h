#pragma once

#include <string>
#include <vector>

namespace brenvik {

// The output reader's whole life, given its arguments (reader_arguments). Gives its exit
// status: 0 once the run is over, 1 when reading a pipe failed, 2 for arguments it cannot
// read, 3 when it could not start the tool's watch.
int read_handed_over_output(const std::vector<std::string>& arguments);

} // namespace brenvik
