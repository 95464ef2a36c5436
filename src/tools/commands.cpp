#include "tools/commands.h"

#include "base/native_path.h"
#include "base/utf8.h"
#include "tools/options.h"
#include "tools/tool_names.h"

#include <filesystem>
#include <system_error>
#include <utility>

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

// No letter outside ASCII folds to one of ".cue", so ASCII alone decides.
bool is_cue_extension(std::string_view extension) {
    return upper_ascii(extension) == ".CUE";
}

// A tool reads an argument that begins with "-" as an option, and the normal written form
// would drop a leading "./", so the prefix goes on last.
std::string as_operand(std::string path, PathStyle style) {
    if (path.starts_with('-')) {
        path.insert(0, style == PathStyle::Windows ? ".\\" : "./");
    }
    return path;
}

// The directory is resolved, the name is not: once the tool has created the output behind
// a symbolic link of that name, resolving it would change the key in the middle of a run.
std::string physical_path(const std::string& text) {
    const auto path = filesystem_path(text);
    if (!path) {
        return normal_path(text);
    }
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(*path, error);
    if (error) {
        absolute = *path;
    }
    const std::filesystem::path dir = absolute.parent_path();
    std::filesystem::path resolved = std::filesystem::weakly_canonical(dir, error);
    if (error) {
        resolved = dir;
    }
    return path_text((resolved / absolute.filename()).lexically_normal());
}

// Unicode's simple case folding for the letters of the alphabets most file names are
// written in. A range either shifts every code point in it by `offset`, or, where capital
// and small letters alternate, only those of the same parity as `first`.
struct FoldRange {
    char32_t first;
    char32_t last;
    int offset;
    bool alternating;
};

constexpr FoldRange FOLD_RANGES[] = {
    {0x0041, 0x005A, 32, false},   {0x00C0, 0x00D6, 32, false},   {0x00D8, 0x00DE, 32, false},
    {0x0100, 0x012F, 1, true},     {0x0132, 0x0137, 1, true},     {0x0139, 0x0148, 1, true},
    {0x014A, 0x0177, 1, true},     {0x0178, 0x0178, -121, false}, {0x0179, 0x017E, 1, true},
    {0x017F, 0x017F, -268, false}, {0x0386, 0x0386, 38, false},   {0x0388, 0x038A, 37, false},
    {0x038C, 0x038C, 64, false},   {0x038E, 0x038F, 63, false},   {0x0391, 0x03A1, 32, false},
    {0x03A3, 0x03AB, 32, false},   {0x03C2, 0x03C2, 1, false},    {0x0400, 0x040F, 80, false},
    {0x0410, 0x042F, 32, false},   {0x0460, 0x0481, 1, true},     {0x048A, 0x04BF, 1, true},
    {0x04C0, 0x04C0, 15, false},   {0x04C1, 0x04CE, 1, true},     {0x04D0, 0x052F, 1, true},
    {0x0531, 0x0556, 48, false},   {0x1E00, 0x1E95, 1, true},     {0x1E9E, 0x1E9E, -7615, false},
    {0x1EA0, 0x1EFF, 1, true},     {0xFF21, 0xFF3A, 32, false},
};

char32_t fold_code_point(char32_t c) {
    for (const FoldRange& range : FOLD_RANGES) {
        if (c >= range.first && c <= range.last) {
            if (range.alternating && (c - range.first) % 2 != 0) {
                return c;
            }
            return static_cast<char32_t>(static_cast<int>(c) + range.offset);
        }
    }
    return c;
}

char32_t decode_utf8(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) {
        return lead;
    }
    char32_t c = lead & (0x7F >> sequence.size());
    for (std::size_t k = 1; k < sequence.size(); ++k) {
        c = (c << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
    }
    return c;
}

// Every letter FOLD_RANGES folds to lies below U+10000.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Bytes that are not UTF-8 are kept as they are: a POSIX file name may hold any.
std::string fold_case(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    while (!text.empty()) {
        const Utf8Sequence sequence = utf8_sequence(text);
        const std::string_view bytes = text.substr(0, sequence.length);
        text.remove_prefix(sequence.length);
        if (sequence.well_formed) {
            const char32_t c = decode_utf8(bytes);
            if (const char32_t f = fold_code_point(c); f != c) {
                append_utf8(folded, f);
                continue;
            }
        }
        folded += bytes;
    }
    return folded;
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

std::string output_guard_key(const std::string& output_path, NameCase name_case) {
    const std::string key = physical_path(output_path);
    return name_case == NameCase::Insensitive ? fold_case(key) : key;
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
