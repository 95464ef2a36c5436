/*
 * Turns a compression request into the argument vector of the tool that makes the format, or into
 * the text of a refusal. build_compress_command finds the format, then its maker, then the path of
 * the maker's tool, and fills the maker's argument row with the source and with the output path
 * derived from the same request. source_refusal is a check of its own that build_compress_command
 * does not repeat, so a caller must ask it first for a CUE sheet to be turned away.
 */
#include "tools/commands.h"

#include "base/ascii_case.h"
#include "tools/formats.h"

#include <span>
#include <utility>

namespace brenvik {

namespace {

// No letter outside ASCII folds to one of ".cue", so ASCII alone decides.
bool is_cue_extension(std::string_view extension) {
    // The extension is compared with its dot: ".Cue" folds to ".CUE" and matches, while "cue"
    // would not.
    return ascii_upper(extension) == ".CUE";
}

// A tool reads an argument that begins with "-" as an option, and the normal written form
// would drop a leading "./", so the prefix goes on last.
std::string as_operand(std::string path, PathStyle style) {
    // "-a.iso" becomes "./-a.iso"; a path that begins with anything else, or an empty one, comes
    // back unchanged.
    if (path.starts_with('-')) {
        path.insert(0, style == PathStyle::Windows ? ".\\" : "./");
    }
    return path;
}

// The vector that calls `tool` as one of its formats' rows writes it.
ArgumentVector tool_command(const std::string& tool, std::span<const ArgumentElement> arguments,
                            const std::string& source, const std::string& output) {
    ArgumentVector command = {tool};
    for (const ArgumentElement& element : arguments) {
        switch (element.kind) {
        case ArgumentElement::Kind::Text:
            // The text is a string_view, which converts to a string only explicitly, so push_back
            // would not compile here.
            command.emplace_back(element.text);
            break;
        case ArgumentElement::Kind::Source:
            command.push_back(source);
            break;
        case ArgumentElement::Kind::Output:
            command.push_back(output);
            break;
        }
    }
    return command;
}

// The labels of the formats that take ISO images alone, as the refusal names them: "ZSO/CSO".
std::string iso_only_labels() {
    std::string labels;
    for (const FormatRow& format : format_rows()) {
        if (format.iso_only) {
            if (!labels.empty()) {
                labels += '/';
            }
            labels += format.label;
        }
    }
    return labels;
}

} // namespace

ArgumentVector bin2iso_command(const std::string& tool) {
    return {tool};
}

// An element that holds a blank looks like two here, so the line cannot be split back into the
// vector.
std::string command_line_text(const ArgumentVector& command) {
    std::string line;
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (i > 0) {
            line += ' ';
        }
        line += command[i];
    }
    return line;
}

CompressRequest compress_request(std::string source, std::optional<std::string> selected_dir,
                                 std::string format, std::string engine, bool use_source_name) {
    // The style is not named, so it takes the member's default, the native one.
    return {.source = std::move(source),
            .selected_dir = std::move(selected_dir),
            .format = std::move(format),
            .engine = std::move(engine),
            .use_source_name = use_source_name};
}

std::string output_name(std::string_view source, std::string_view format, bool use_source_name,
                        PathStyle style) {
    if (!use_source_name) {
        return "NEW." + ascii_upper(format);
    }
    const std::string name = split_last_component(source, style).name;
    const std::string extension = file_extension(name);
    // For "game.iso" and "cso", the 4 characters of ".iso" are cut from the 8 of the name, which
    // gives "game.cso". A name without an extension is kept whole.
    return name.substr(0, name.size() - extension.size()) + "." + std::string(format);
}

std::string output_path(const CompressRequest& request) {
    // Only a missing directory falls back to the source's own; one that is present but empty is
    // used as it is.
    const std::string dir = request.selected_dir
                                ? *request.selected_dir
                                : split_last_component(request.source, request.style).dir;
    return join_path(
        dir, output_name(request.source, request.format, request.use_source_name, request.style),
        request.style);
}

std::optional<CommandRefusal> source_refusal(const CompressRequest& request) {
    const auto format = find_format(request.format);
    const std::string name = split_last_component(request.source, request.style).name;
    // An unknown format key passes here, since build_compress_command is what reports it.
    if (format && format->iso_only && is_cue_extension(file_extension(name))) {
        return CommandRefusal{iso_only_labels() +
                              " compression requires an ISO file, not a CUE sheet."};
    }
    return std::nullopt;
}

std::variant<ArgumentVector, CommandRefusal> build_compress_command(const CompressRequest& request,
                                                                    const ToolTable& tools) {
    const auto format = find_format(request.format);
    const auto maker = format ? maker_for(*format, request.engine) : std::nullopt;
    if (!maker) {
        return CommandRefusal{"Unknown format: " + request.format};
    }
    const auto& tool = tools.path(maker->tool);
    if (!tool) {
        return CommandRefusal{std::string(maker->tool) + " not found. Cannot create " +
                              std::string(format->label) + "."};
    }
    // The output is prefixed after joining, because a relative directory such as "-out" would put
    // its dash at the front of the whole path.
    return tool_command(*tool, maker->arguments, as_operand(request.source, request.style),
                        as_operand(output_path(request), request.style));
}

} // namespace brenvik
