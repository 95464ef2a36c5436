#include "tools/commands.h"

#include "browser/file_scan.h"
#include "tools/options.h"
#include "tools/path_parts.h"
#include "tools/tool_names.h"

namespace brenvik {

namespace {

std::string upper_ascii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

// A tool reads an argument that begins with "-" as an option, and the normal written form
// would drop a leading "./", so the prefix goes on last.
std::string as_operand(std::string path, PathStyle style) {
    if (path.starts_with('-')) {
        path.insert(0, style == PathStyle::Windows ? ".\\" : "./");
    }
    return path;
}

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

std::string output_name(std::string_view source, std::string_view format, bool use_source_name,
                        PathStyle style) {
    if (!use_source_name) {
        return "NEW." + upper_ascii(format);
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

std::variant<ArgumentVector, CommandRefusal> build_compress_command(const CompressRequest& request,
                                                                    const ToolTable& tools) {
    const std::string source = as_operand(request.source, request.style);
    const std::string output = as_operand(output_path(request), request.style);
    const auto& format = request.format;
    if (format == FORMAT_CHD) {
        const auto& chdman = tools.path(KEY_CHDMAN);
        if (!chdman) {
            return CommandRefusal{"chdman not found. Cannot create CHD."};
        }
        return chd_command(*chdman, source, output);
    }
    if (format == FORMAT_ZSO && request.engine == ENGINE_ZISO) {
        const auto& ziso = tools.path(KEY_ZISO);
        if (!ziso) {
            return CommandRefusal{"ziso not found. Cannot create ZSO."};
        }
        return ziso_command(*ziso, source, output);
    }
    if (format == FORMAT_ZSO && request.engine == ENGINE_MAXCSO) {
        const auto& maxcso = tools.path(KEY_MAXCSO);
        if (!maxcso) {
            return CommandRefusal{"maxcso not found. Cannot create ZSO."};
        }
        return maxcso_zso_command(*maxcso, source, output);
    }
    if (format == FORMAT_CSO) {
        const auto& maxcso = tools.path(KEY_MAXCSO);
        if (!maxcso) {
            return CommandRefusal{"maxcso not found. Cannot create CSO."};
        }
        return maxcso_cso_command(*maxcso, source, output);
    }
    return CommandRefusal{"Unknown format: " + format};
}

} // namespace brenvik
