/*
 * Pins down how a CompressRequest becomes either the argument vector of an external tool or a
 * refusal with a fixed text. Most tests walk a table: each row fills a request, the request goes
 * to build_compress_command, output_path or source_refusal, and the result is compared with
 * literals. Tool locations come from a ToolTable and the path style from the request, so found or
 * missing tools and Windows paths can be tried on any host. The tests themselves start no tool and
 * create no files.
 */
#include "tools/commands.h"

#include <gtest/gtest.h>
#include <string>

namespace brenvik {
namespace {

// Every tool is present here, so a test that uses this default table never meets a refusal for a
// missing tool. Tests about missing tools build their own table with std::nullopt in the entry.
const ToolTable ALL_TOOLS({{"chdman", "/opt/tools/chdman"},
                           {"ziso", "/opt/tools/ziso"},
                           {"maxcso", "/opt/tools/maxcso"},
                           {"bin2iso", "/opt/tools/bin2iso"}});

// Unwraps a result that is expected to be a command. On a refusal it records a failure with the
// refusal's text and returns an empty vector, so std::get is not reached with the wrong
// alternative. ADD_FAILURE is used because the fatal ASSERT macros work only in functions that
// return void.
ArgumentVector built(const CompressRequest& request, const ToolTable& tools = ALL_TOOLS) {
    const auto result = build_compress_command(request, tools);
    if (const auto* refusal = std::get_if<CommandRefusal>(&result)) {
        ADD_FAILURE() << "refused: " << refusal->message;
        return {};
    }
    return std::get<ArgumentVector>(result);
}

struct VectorCase {
    const char* format;
    const char* engine;
    // True keeps the source's name and changes its extension, so "Crash Team.iso" gives "Crash
    // Team.chd". False gives the fixed name NEW with the format in capitals, as in "NEW.CHD".
    bool use_source_name;
    ArgumentVector expected;
};

TEST(BuildCompressCommand, EveryFormatAndEngine) {
    // The engine decides only for zso. A chd request goes to chdman whichever engine is named, and
    // a cso request goes to maxcso even when the engine is "ziso". The space in "Crash Team" needs
    // no quoting, because each element is one whole argument.
    const VectorCase cases[] = {
        {"chd",
         "ziso",
         true,
         {"/opt/tools/chdman", "createcd", "-i", "/games/Crash Team.iso", "-o",
          "/games/Crash Team.chd"}},
        {"chd",
         "maxcso",
         false,
         {"/opt/tools/chdman", "createcd", "-i", "/games/Crash Team.iso", "-o", "/games/NEW.CHD"}},
        {"zso",
         "ziso",
         true,
         {"/opt/tools/ziso", "-c", "1", "/games/Crash Team.iso", "/games/Crash Team.zso"}},
        {"zso",
         "ziso",
         false,
         {"/opt/tools/ziso", "-c", "1", "/games/Crash Team.iso", "/games/NEW.ZSO"}},
        {"zso",
         "maxcso",
         true,
         {"/opt/tools/maxcso", "--format=zso", "--block=2048", "/games/Crash Team.iso", "-o",
          "/games/Crash Team.zso"}},
        {"zso",
         "maxcso",
         false,
         {"/opt/tools/maxcso", "--format=zso", "--block=2048", "/games/Crash Team.iso", "-o",
          "/games/NEW.ZSO"}},
        {"cso",
         "maxcso",
         true,
         {"/opt/tools/maxcso", "--block=2048", "/games/Crash Team.iso", "-o",
          "/games/Crash Team.cso"}},
        {"cso",
         "ziso",
         false,
         {"/opt/tools/maxcso", "--block=2048", "/games/Crash Team.iso", "-o", "/games/NEW.CSO"}},
    };
    for (const VectorCase& c : cases) {
        // Names the row in every failure below, including one raised inside built(), which would
        // otherwise give no hint of the row that caused it.
        SCOPED_TRACE(testing::Message() << c.format << " " << c.engine << " " << c.use_source_name);
        const CompressRequest request{
            .source = "/games/Crash Team.iso",
            .selected_dir = "/games",
            .format = c.format,
            .engine = c.engine,
            .use_source_name = c.use_source_name,
            .style = PathStyle::Posix,
        };
        EXPECT_EQ(built(request), c.expected);
    }
}

TEST(BuildCompressCommand, CueSheetToChdAndItsLogLine) {
    // Only chdman is found. The command must still be built, so a missing tool matters only when
    // the chosen format and engine need it.
    const ToolTable tools({{"chdman", "chdman"},
                           {"ziso", std::nullopt},
                           {"maxcso", std::nullopt},
                           {"bin2iso", std::nullopt}});
    // use_source_name is left out, and the expected output is still "Crash.chd", so this also pins
    // the member's default to keeping the source's name.
    const CompressRequest request{.source = "/games/Crash.cue",
                                  .selected_dir = "/games",
                                  .format = "chd",
                                  .engine = "ziso",
                                  .style = PathStyle::Posix};
    const ArgumentVector command = built(request, tools);
    const ArgumentVector expected = {"chdman",           "createcd", "-i",
                                     "/games/Crash.cue", "-o",       "/games/Crash.chd"};
    EXPECT_EQ(command, expected);
    EXPECT_EQ(command_line_text(command),
              "chdman createcd -i /games/Crash.cue -o /games/Crash.chd");
}

TEST(BuildCompressCommand, WindowsPaths) {
    const ToolTable tools({{"chdman", R"(C:\Tools\chdman.exe)"},
                           {"ziso", std::nullopt},
                           {"maxcso", R"(C:\Tools\maxcso.exe)"},
                           {"bin2iso", std::nullopt}});
    // The directory is given with forward slashes and one at the end, while the expected output
    // path has backslashes and no doubled separator. The source already has backslashes and must
    // arrive unchanged.
    CompressRequest request{.source = R"(D:\PS2 Games\Gran Turismo.iso)",
                            .selected_dir = "D:/PS2 Games/",
                            .format = "cso",
                            .engine = "maxcso",
                            .style = PathStyle::Windows};
    const ArgumentVector expected = {R"(C:\Tools\maxcso.exe)", "--block=2048",
                                     R"(D:\PS2 Games\Gran Turismo.iso)", "-o",
                                     R"(D:\PS2 Games\Gran Turismo.cso)"};
    EXPECT_EQ(built(request, tools), expected);
    // The log line joins the elements with single spaces and adds no quotes, so "Gran Turismo.iso"
    // can no longer be told from two arguments. The text is fit for reading only; the vector is
    // what keeps the argument boundaries.
    EXPECT_EQ(
        command_line_text(expected),
        R"(C:\Tools\maxcso.exe --block=2048 D:\PS2 Games\Gran Turismo.iso -o D:\PS2 Games\Gran Turismo.cso)");
}

TEST(BuildCompressCommand, OtherVectorsAndLineText) {
    // This command is the program path alone, with no arguments after it.
    EXPECT_EQ(bin2iso_command("/opt/tools/bin2iso"), ArgumentVector{"/opt/tools/bin2iso"});
    EXPECT_EQ(command_line_text({"ziso", "-c", "1", "a b.iso", "a b.zso"}),
              "ziso -c 1 a b.iso a b.zso");
}

struct OutputCase {
    const char* source;
    // Without a value the output goes to the source's own directory. An empty string is a
    // different input: it is a chosen directory, namely the current one, and gives a bare name
    // such as "game.chd".
    std::optional<std::string> selected_dir;
    const char* format;
    bool use_source_name;
    PathStyle style;
    const char* expected;
};

TEST(OutputPath, NameAndDirectory) {
    const auto posix = PathStyle::Posix;
    const auto windows = PathStyle::Windows;
    // Only the last extension is replaced, so "game.v1.iso" gives "game.v1.chd". A leading dot
    // starts no extension, so ".iso" becomes ".iso.chd", and "noext" simply gains one. Directories
    // are normalised: "/games//x/." ends as "/games/x" and "./isos" as "isos". A backslash is an
    // ordinary character in the Posix style but a separator in the Windows style, where "C:/Games"
    // also comes out with a backslash and "D:game.iso" must not gain a separator after the colon.
    const OutputCase cases[] = {
        {"game.iso", "", "chd", true, posix, "game.chd"},
        {"game.v1.iso", "", "chd", true, posix, "game.v1.chd"},
        {"game.iso", std::nullopt, "zso", true, posix, "game.zso"},
        {"game.iso", ".", "zso", false, posix, "NEW.ZSO"},
        {"/games/game.iso", std::nullopt, "cso", true, posix, "/games/game.cso"},
        {"/game.iso", std::nullopt, "chd", true, posix, "/game.chd"},
        {"/games/game.iso", "/games/", "chd", true, posix, "/games/game.chd"},
        {"isos/game.iso", "./isos", "chd", true, posix, "isos/game.chd"},
        {"/games/x/game.iso", "/games//x/.", "chd", false, posix, "/games/x/NEW.CHD"},
        {"/games/.iso", "/games", "chd", true, posix, "/games/.iso.chd"},
        {"/games/.hidden.iso", "/games", "chd", true, posix, "/games/.hidden.chd"},
        {"/games/noext", "/games", "chd", true, posix, "/games/noext.chd"},
        {"/games/a\\b.iso", std::nullopt, "chd", true, posix, "/games/a\\b.chd"},
        {"C:\\Games\\game.iso", std::nullopt, "chd", true, windows, "C:\\Games\\game.chd"},
        {"C:\\game.iso", std::nullopt, "chd", true, windows, "C:\\game.chd"},
        {"C:/Games/game.iso", std::nullopt, "chd", true, windows, "C:\\Games\\game.chd"},
        {"D:game.iso", std::nullopt, "chd", true, windows, "D:game.chd"},
        {"\\\\server\\share\\game.iso", std::nullopt, "zso", false, windows,
         "\\\\server\\share\\NEW.ZSO"},
        {"game.iso", "", "cso", true, windows, "game.cso"},
    };
    for (const OutputCase& c : cases) {
        // The engine is fixed because it must not influence the path: the cso rows expect a .cso
        // or .CSO name although the engine is "ziso".
        const CompressRequest request{.source = c.source,
                                      .selected_dir = c.selected_dir,
                                      .format = c.format,
                                      .engine = "ziso",
                                      .use_source_name = c.use_source_name,
                                      .style = c.style};
        EXPECT_EQ(output_path(request), c.expected) << c.source;
    }
}

struct DashCase {
    const char* source;
    std::optional<std::string> selected_dir;
    bool use_source_name;
    PathStyle style;
    // The two paths exactly as they must stand in the argument vector, which can differ from the
    // text in the request.
    const char* source_element;
    const char* output_element;
};

// A tool would take an argument such as "-o.iso" for an option, so a relative path that begins
// with a dash gets "./" or ".\" in front. "/games/-o.iso" begins with a slash and stays as it is.
// A directory already given as "./-isos" must end with one prefix, not two.
TEST(BuildCompressCommand, PathsStartingWithDashAreNotOptions) {
    const DashCase cases[] = {
        {"-o.iso", "", true, PathStyle::Posix, "./-o.iso", "./-o.chd"},
        {"-o.iso", std::nullopt, true, PathStyle::Posix, "./-o.iso", "./-o.chd"},
        {"-isos/game.iso", "-isos", true, PathStyle::Posix, "./-isos/game.iso", "./-isos/game.chd"},
        {"-isos/game.iso", "./-isos", false, PathStyle::Posix, "./-isos/game.iso",
         "./-isos/NEW.CHD"},
        {"/games/-o.iso", "/games", true, PathStyle::Posix, "/games/-o.iso", "/games/-o.chd"},
        {"-o.iso", "", true, PathStyle::Windows, ".\\-o.iso", ".\\-o.chd"},
        {"-isos\\game.iso", "-isos", true, PathStyle::Windows, ".\\-isos\\game.iso",
         ".\\-isos\\game.chd"},
        {"-isos\\game.iso", ".\\-isos\\", false, PathStyle::Windows, ".\\-isos\\game.iso",
         ".\\-isos\\NEW.CHD"},
    };
    for (const DashCase& c : cases) {
        const CompressRequest request{.source = c.source,
                                      .selected_dir = c.selected_dir,
                                      .format = "chd",
                                      .engine = "ziso",
                                      .use_source_name = c.use_source_name,
                                      .style = c.style};
        const ArgumentVector expected = {"/opt/tools/chdman", "createcd", "-i",
                                         c.source_element,    "-o",       c.output_element};
        EXPECT_EQ(built(request), expected) << c.source;
    }
    // The ziso command passes both paths as bare arguments with no option before them, so here the
    // prefix is the only thing that keeps them from being read as options.
    const CompressRequest ziso_request{.source = "-o.iso",
                                       .selected_dir = "",
                                       .format = "zso",
                                       .engine = "ziso",
                                       .style = PathStyle::Posix};
    const ArgumentVector ziso_expected = {"/opt/tools/ziso", "-c", "1", "./-o.iso", "./-o.zso"};
    EXPECT_EQ(built(ziso_request), ziso_expected);
}

struct RefusalCase {
    // Which tools count as found in this row; false becomes an entry without a path.
    bool chdman, ziso, maxcso;
    const char* format;
    const char* engine;
    const char* message;
};

TEST(BuildCompressCommand, RefusalTexts) {
    // The choice of format and engine is judged before the tools are looked up: the last row has
    // none of the three tools and still expects "Unknown format". Matching is exact, so "CHD" is
    // refused. A zso request with an unusable engine is reported by its format, not by the engine,
    // so "MAXCSO" yields "Unknown format: zso".
    const RefusalCase cases[] = {
        {false, false, false, "chd", "ziso", "chdman not found. Cannot create CHD."},
        {false, true, true, "chd", "maxcso", "chdman not found. Cannot create CHD."},
        {true, false, true, "zso", "ziso", "ziso not found. Cannot create ZSO."},
        {true, true, false, "zso", "maxcso", "maxcso not found. Cannot create ZSO."},
        {true, true, false, "cso", "maxcso", "maxcso not found. Cannot create CSO."},
        {true, true, false, "cso", "ziso", "maxcso not found. Cannot create CSO."},
        {true, true, true, "iso", "ziso", "Unknown format: iso"},
        {true, true, true, "CHD", "ziso", "Unknown format: CHD"},
        {true, true, true, "", "ziso", "Unknown format: "},
        {true, true, true, "zso", "", "Unknown format: zso"},
        {true, true, true, "zso", "MAXCSO", "Unknown format: zso"},
        {false, false, false, "zso", "chdman", "Unknown format: zso"},
    };
    for (const RefusalCase& c : cases) {
        const auto path = [](bool found, const char* where) {
            return found ? std::optional<std::string>(where) : std::nullopt;
        };
        const ToolTable tools({{"chdman", path(c.chdman, "chdman")},
                               {"ziso", path(c.ziso, "ziso")},
                               {"maxcso", path(c.maxcso, "maxcso")},
                               {"bin2iso", "bin2iso"}});
        const CompressRequest request{.source = "/games/game.iso",
                                      .selected_dir = "/games",
                                      .format = c.format,
                                      .engine = c.engine,
                                      .style = PathStyle::Posix};
        // The result needs a name of its own, because the pointer taken from it on the next line
        // points into it.
        const auto result = build_compress_command(request, tools);
        const auto* refusal = std::get_if<CommandRefusal>(&result);
        // The pointer is null when a command was built instead, so this check must be fatal: it
        // leaves the test before the message is read through it.
        ASSERT_NE(refusal, nullptr) << c.format << " " << c.engine;
        EXPECT_EQ(refusal->message, c.message);
    }
}

struct SourceCase {
    const char* source;
    const char* format;
    PathStyle style;
    // Whether source_refusal objects. False means only that this one rule is satisfied, not that a
    // command can be built.
    bool refused;
};

TEST(SourceRefusal, CueSheetsOnlyForChd) {
    const auto posix = PathStyle::Posix;
    const auto windows = PathStyle::Windows;
    // The extension is compared without regard to case, so "game.Cue" counts as a sheet, but the
    // format is compared exactly, so "ZSO" passes this check. Only the end of the last path
    // component counts: "game.cue.iso" and "sheets.cue/game.iso" pass. ".cue" and "cue" pass too,
    // since neither has a name followed by an extension.
    const SourceCase cases[] = {
        {"/games/game.cue", "zso", posix, true},
        {"/games/game.cue", "cso", posix, true},
        {"/games/game.cue", "chd", posix, false},
        {"/games/game.CUE", "zso", posix, true},
        {"/games/game.CUE", "cso", posix, true},
        {"/games/game.CUE", "chd", posix, false},
        {"/games/game.Cue", "cso", posix, true},
        {"game.cue", "zso", posix, true},
        {"C:\\Games\\game.CUE", "zso", windows, true},
        {"C:\\Games\\game.cue", "chd", windows, false},
        {"/games/game.iso", "zso", posix, false},
        {"/games/game.iso", "cso", posix, false},
        {"/games/game.iso", "chd", posix, false},
        {"/games/game.ISO", "cso", posix, false},
        {"/games/game.cue.iso", "zso", posix, false},
        {"/games/sheets.cue/game.iso", "cso", posix, false},
        {"/games/game.cue~", "zso", posix, false},
        {"/games/.cue", "zso", posix, false},
        {"/games/cue", "cso", posix, false},
        {"/games/game.cue", "ZSO", posix, false},
        {"/games/game.cue", "xyz", posix, false},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " to " << c.format);
        const CompressRequest request{.source = c.source,
                                      .selected_dir = std::nullopt,
                                      .format = c.format,
                                      .engine = "maxcso",
                                      .style = c.style};
        const std::optional<CommandRefusal> refusal = source_refusal(request);
        EXPECT_EQ(refusal.has_value(), c.refused);
        // Accepted rows have no message to read. A row that should have been refused but was not
        // is already reported by the check above, and reading the empty optional would be
        // undefined.
        if (refusal) {
            EXPECT_EQ(refusal->message,
                      "ZSO/CSO compression requires an ISO file, not a CUE sheet.");
        }
    }
}

} // namespace
} // namespace brenvik
