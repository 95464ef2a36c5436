#pragma once

namespace brenvik {

// Makes every large block of memory a mapping of its own, where the C library can do so.
//
// The log's document keeps its text and its blocks in arrays that double as tool output
// grows them. glibc serves a block below its mapping threshold, which it raises up to 32 MiB
// as large blocks are freed, from the heap, where growing the block copies it into fresh
// pages: with a million lines of output the UI thread stopped for 60-220 ms while one of
// them doubled. A block mapped on its own grows by moving its pages, at any size. Call it at
// start, before the first thread.
void map_large_blocks_apart();

} // namespace brenvik
