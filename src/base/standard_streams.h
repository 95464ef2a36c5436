#pragma once

namespace brenvik {

// Puts the null device on each of standard input, output and error that a launcher left
// closed (POSIX) or missing (Windows). Otherwise the program's own first files take those
// places, and a tool it starts inherits one of them as its standard input. Call first thing
// in main, before anything opens a file.
void open_standard_streams();

} // namespace brenvik
