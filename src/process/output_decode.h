#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace brenvik {

// The encoding tool output is decoded from. Read once at start on the UI thread
// (after setlocale), then handed to workers by value.
struct OutputEncoding {
    std::string codeset;    // POSIX: nl_langinfo(CODESET)
    unsigned code_page = 0; // Windows: the ANSI code page
};
OutputEncoding current_output_encoding();

struct DecodeFailure {
    std::string description;
};

// Strict decoding into UTF-8; undecodable bytes are a failure. An ASCII codeset (the C
// locale's) is read as UTF-8, so a tool echoing a non-ASCII file name still decodes.
std::variant<std::string, DecodeFailure> decode_output(std::string_view bytes,
                                                       const OutputEncoding& encoding);

} // namespace brenvik
