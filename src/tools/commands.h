#pragma once

#include "base/path_form.h"
#include "tools/tool_discovery.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace brenvik {

using ArgumentVector = std::vector<std::string>;

// BIN2ISO's argument vector; those of the compressions are formed as the table of formats
// says (tools/formats.h).
ArgumentVector bin2iso_command(const std::string& tool);

// The vector as one line for the log: elements joined by single blanks, unquoted.
std::string command_line_text(const ArgumentVector& command);

struct CompressRequest {
    std::string source;                      // the selected row's path text
    std::optional<std::string> selected_dir; // the directory of the latest scan
    std::string format;                      // format key
    std::string engine;                      // engine key
    bool use_source_name = true;
    PathStyle style = native_path_style();
};

// The request of one click on "Compress", from what the window holds at that moment: the
// selected file and the directory of the latest scan as their bytes, the format and engine
// keys and whether the output keeps the source's name; paths in the native style.
CompressRequest compress_request(std::string source, std::optional<std::string> selected_dir,
                                 std::string format, std::string engine, bool use_source_name);

// Output file name: stem + "." + format, or "NEW." + FORMAT.
std::string output_name(std::string_view source, std::string_view format, bool use_source_name,
                        PathStyle style);
// Where the output goes: the output directory joined with the output name.
std::string output_path(const CompressRequest& request);

// A refusal, shown as an error box with this text.
struct CommandRefusal {
    std::string message;
};

// Some formats (ZSO and CSO) are made from ISO images alone, so a CUE sheet (".cue" in any
// letter case) is refused for them, before the user is asked anything.
std::optional<CommandRefusal> source_refusal(const CompressRequest& request);

// The vector for a compression, or why it cannot be built ("chdman not found. Cannot
// create CHD.", "Unknown format: ..."). Source and output elements that would begin with
// "-" get "./" (".\" on Windows) in front so no tool reads them as options.
std::variant<ArgumentVector, CommandRefusal> build_compress_command(const CompressRequest& request,
                                                                    const ToolTable& tools);

} // namespace brenvik
