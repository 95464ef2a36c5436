#include "tools/commands.h"

#include "base/ascii_case.h"
#include "tools/options.h"
#include "tools/tool_names.h"

#include <utility>

namespace brenvik {

namespace {

// No letter outside ASCII folds to one of ".cue", so ASCII alone decides.
bool is_cue_extension(std::string_view extension) {
    return ascii_upper(extension) == ".CUE";
}

// A tool reads an argument that begins with "-" as an option, and the normal written form
// would drop a leading "./", so the prefix goes on last.
std::string as_operand(std::string path, PathStyle style) {
    if (path.starts_with('-')) {
        path.insert(0, style == PathStyle::Windows ? ".\\" : "./");
    }
    return path;
}

// Which tool makes a format, with which engine (empty: whichever is chosen), and how it is
// called.
struct ArgumentForm {
    std::string_view format;
    std::string_view engine;
    std::string_view tool;
    ArgumentVector (*command)(const std::string& tool, const std::string& source,
                              const std::string& output);
};

constexpr ArgumentForm ARGUMENT_FORMS[] = {
    {FORMAT_CHD, "", KEY_CHDMAN, chd_command},
    {FORMAT_ZSO, ENGINE_ZISO, KEY_ZISO, ziso_command},
    {FORMAT_ZSO, ENGINE_MAXCSO, KEY_MAXCSO, maxcso_zso_command},
    {FORMAT_CSO, "", KEY_MAXCSO, maxcso_cso_command},
};

} // namespace

ArgumentVector chd_command(const std::string& tool, const std::string& source,
                           const std::string& output) {
    return {tool, "createcd", "-i", source, "-o", output};
}

ArgumentVector ziso_command(const std::string& tool, const std::string& source,
                            const std::string& output) {
    return {tool, "-c", "1", source, output};
}

ArgumentVector maxcso_zso_command(const std::string& tool, const std::string& source,
                                  const std::string& output) {
    return {tool, "--format=zso", "--block=2048", source, "-o", output};
}

ArgumentVector maxcso_cso_command(const std::string& tool, const std::string& source,
                                  const std::string& output) {
    return {tool, "--block=2048", source, "-o", output};
}

ArgumentVector bin2iso_command(const std::string& tool) {
    return {tool};
}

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
    return name.substr(0, name.size() - extension.size()) + "." + std::string(format);
}

std::string output_path(const CompressRequest& request) {
    const std::string dir = request.selected_dir
                                ? *request.selected_dir
                                : split_last_component(request.source, request.style).dir;
    return join_path(
        dir, output_name(request.source, request.format, request.use_source_name, request.style),
        request.style);
}

std::optional<CommandRefusal> source_refusal(const CompressRequest& request) {
    const bool needs_iso = request.format == FORMAT_ZSO || request.format == FORMAT_CSO;
    const std::string name = split_last_component(request.source, request.style).name;
    if (needs_iso && is_cue_extension(file_extension(name))) {
        return CommandRefusal{"ZSO/CSO compression requires an ISO file, not a CUE sheet."};
    }
    return std::nullopt;
}

std::variant<ArgumentVector, CommandRefusal> build_compress_command(const CompressRequest& request,
                                                                    const ToolTable& tools) {
    for (const ArgumentForm& form : ARGUMENT_FORMS) {
        if (request.format != form.format ||
            (!form.engine.empty() && request.engine != form.engine)) {
            continue;
        }
        const auto& tool = tools.path(form.tool);
        if (!tool) {
            return CommandRefusal{std::string(form.tool) + " not found. Cannot create " +
                                  ascii_upper(form.format) + "."};
        }
        return form.command(*tool, as_operand(request.source, request.style),
                            as_operand(output_path(request), request.style));
    }
    return CommandRefusal{"Unknown format: " + request.format};
}

} // namespace brenvik
