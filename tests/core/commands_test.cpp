#include "tools/commands.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <system_error>

namespace brenvik {
namespace {

const ToolTable ALL_TOOLS({{"chdman", "/opt/tools/chdman"},
                           {"ziso", "/opt/tools/ziso"},
                           {"maxcso", "/opt/tools/maxcso"},
                           {"bin2iso", "/opt/tools/bin2iso"}});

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
    bool use_source_name;
    ArgumentVector expected;
};

TEST(BuildCompressCommand, EveryFormatAndEngine) {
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
    const ToolTable tools({{"chdman", "chdman"},
                           {"ziso", std::nullopt},
                           {"maxcso", std::nullopt},
                           {"bin2iso", std::nullopt}});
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
    CompressRequest request{.source = R"(D:\PS2 Games\Gran Turismo.iso)",
                            .selected_dir = "D:/PS2 Games/",
                            .format = "cso",
                            .engine = "maxcso",
                            .style = PathStyle::Windows};
    const ArgumentVector expected = {R"(C:\Tools\maxcso.exe)", "--block=2048",
                                     R"(D:\PS2 Games\Gran Turismo.iso)", "-o",
                                     R"(D:\PS2 Games\Gran Turismo.cso)"};
    EXPECT_EQ(built(request, tools), expected);
    EXPECT_EQ(
        command_line_text(expected),
        R"(C:\Tools\maxcso.exe --block=2048 D:\PS2 Games\Gran Turismo.iso -o D:\PS2 Games\Gran Turismo.cso)");
}

TEST(BuildCompressCommand, OtherVectorsAndLineText) {
    EXPECT_EQ(bin2iso_command("/opt/tools/bin2iso"), ArgumentVector{"/opt/tools/bin2iso"});
    EXPECT_EQ(command_line_text({"ziso", "-c", "1", "a b.iso", "a b.zso"}),
              "ziso -c 1 a b.iso a b.zso");
}

struct OutputCase {
    const char* source;
    std::optional<std::string> selected_dir;
    const char* format;
    bool use_source_name;
    PathStyle style;
    const char* expected;
};

TEST(OutputPath, NameAndDirectory) {
    const auto posix = PathStyle::Posix;
    const auto windows = PathStyle::Windows;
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
    const char* source_element;
    const char* output_element;
};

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
    const CompressRequest ziso_request{.source = "-o.iso",
                                       .selected_dir = "",
                                       .format = "zso",
                                       .engine = "ziso",
                                       .style = PathStyle::Posix};
    const ArgumentVector ziso_expected = {"/opt/tools/ziso", "-c", "1", "./-o.iso", "./-o.zso"};
    EXPECT_EQ(built(ziso_request), ziso_expected);
}

struct RefusalCase {
    bool chdman, ziso, maxcso;
    const char* format;
    const char* engine;
    const char* message;
};

TEST(BuildCompressCommand, RefusalTexts) {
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
        const auto result = build_compress_command(request, tools);
        const auto* refusal = std::get_if<CommandRefusal>(&result);
        ASSERT_NE(refusal, nullptr) << c.format << " " << c.engine;
        EXPECT_EQ(refusal->message, c.message);
    }
}

struct SourceCase {
    const char* source;
    const char* format;
    PathStyle style;
    bool refused;
};

TEST(SourceRefusal, CueSheetsOnlyForChd) {
    const auto posix = PathStyle::Posix;
    const auto windows = PathStyle::Windows;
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
        if (refusal) {
            EXPECT_EQ(refusal->message,
                      "ZSO/CSO compression requires an ISO file, not a CUE sheet.");
        }
    }
}

namespace fs = std::filesystem;

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// A fresh directory holding real/sub/, the file real/existing.chd and, where the system
// lets anyone make one, the symbolic link link -> real/sub. Its own path is canonical, so
// that a key falling back to the lexical form matches a resolved one.
class OutputGuardKey : public testing::Test {
protected:
    void SetUp() override {
        const fs::path temp = fs::temp_directory_path();
        fs::path fresh;
        for (unsigned serial = 0; fresh.empty(); ++serial) {
            const fs::path candidate = temp / ("brenvik-guard-" + std::to_string(serial));
            if (fs::create_directory(candidate)) {
                fresh = candidate;
            }
        }
        base_ = fs::canonical(fresh);
        fs::create_directories(base_ / "real" / "sub");
        std::ofstream(base_ / "real" / "existing.chd") << "CHD";
#ifndef _WIN32
        fs::create_directory_symlink(base_ / "real" / "sub", base_ / "link");
#endif
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }

    // `relative` is taken below the directory, with "/" between its parts.
    std::string key(const std::string& relative, NameCase name_case) const {
        return output_guard_key(utf8(base_) + "/" + relative, name_case);
    }

    fs::path base_;
};

struct KeyCase {
    const char* what;
    std::string a;
    std::string b;
    bool same_when_sensitive;
    bool same_when_insensitive;
};

const std::string TOO_LONG_NAME(300, 'a');

const KeyCase KEY_CASES[] = {
    {"redundant separators and dots", "real/./sub//x.chd", "real/sub/x.chd", true, true},
    {"'..' between existing directories", "real/sub/../x.chd", "real/x.chd", true, true},
    {"an output that exists already", "real/sub/../existing.chd", "real/existing.chd", true, true},
    {"a directory that does not exist", "missing/deeper/../x.chd", "missing/x.chd", true, true},
    {"a file where a directory should be", "real/existing.chd/x.chd",
     "real/sub/../existing.chd/x.chd", true, true},
    {"a name the system refuses to look up", "real/" + TOO_LONG_NAME + "/../x.chd", "real/x.chd",
     true, true},
    {"other directories", "real/x.chd", "real/sub/x.chd", false, false},
    {"other names", "real/x.chd", "real/y.chd", false, false},
    {"case of the file name", "real/X.CHD", "real/x.chd", false, true},
    {"case of a directory", "Missing/x.chd", "missing/x.chd", false, true},
    {"Latin-1 letters", "real/\u00dcmlaut.chd", "real/\u00fcmlaut.chd", false, true},
    {"signs between Latin-1 letters", "real/a\u00d7b.chd", "real/a\u00f7b.chd", false, false},
    {"Latin Extended-A pair", "real/\u0154.chd", "real/\u0155.chd", false, true},
    {"Latin Extended-A pairs from an odd code point", "real/\u017dlu\u0164.chd",
     "real/\u017elu\u0165.chd", false, true},
    {"Latin Extended-A neighbours", "real/\u0155.chd", "real/\u0156.chd", false, false},
    {"Y with diaeresis", "real/\u0178.chd", "real/\u00ff.chd", false, true},
    {"capital sharp s", "real/\u1e9e.chd", "real/\u00df.chd", false, true},
    {"Greek with final sigma", "real/\u03a9\u0386\u03a3.chd", "real/\u03c9\u03ac\u03c2.chd", false,
     true},
    {"Cyrillic", "real/\u0414\u0401.chd", "real/\u0434\u0451.chd", false, true},
    {"bytes that are not UTF-8", "real/A\xff.chd", "real/a\xff.chd", false, true},
// Windows lets only privileged users make symbolic links.
#ifndef _WIN32
    {"a linked directory", "link/x.chd", "real/sub/x.chd", true, true},
    {"'..' after a link, resolved physically", "link/../x.chd", "real/x.chd", true, true},
    {"'..' after a link, not lexically", "link/../x.chd", "x.chd", false, false},
    {"a missing directory after a link", "link/missing/../x.chd", "real/sub/x.chd", true, true},
#endif
};

TEST_F(OutputGuardKey, SameFileOrNot) {
    for (const KeyCase& c : KEY_CASES) {
        EXPECT_EQ(key(c.a, NameCase::Sensitive) == key(c.b, NameCase::Sensitive),
                  c.same_when_sensitive)
            << c.what << ": " << key(c.a, NameCase::Sensitive) << " | "
            << key(c.b, NameCase::Sensitive);
        EXPECT_EQ(key(c.a, NameCase::Insensitive) == key(c.b, NameCase::Insensitive),
                  c.same_when_insensitive)
            << c.what << ": " << key(c.a, NameCase::Insensitive) << " | "
            << key(c.b, NameCase::Insensitive);
    }
}

TEST_F(OutputGuardKey, IsTheResolvedDirectoryAndTheNameAsGiven) {
    const std::string expected = utf8(base_ / "real" / "New.chd");
    EXPECT_EQ(key("real/sub/../New.chd", NameCase::Sensitive), expected);
    const std::string folded = key("real/sub/../New.chd", NameCase::Insensitive);
    EXPECT_EQ(folded.size(), expected.size()) << folded;
    EXPECT_TRUE(folded.ends_with(utf8(fs::path("real") / "new.chd"))) << folded;
}

#ifndef _WIN32
// A run must find its own key again when it ends, after the tool has created the file the
// output's name links to.
TEST_F(OutputGuardKey, StaysWhenTheToolCreatesTheFileBehindALinkedName) {
    fs::create_symlink("../made.chd", base_ / "real" / "sub" / "pending.chd");
    const std::string before = key("real/sub/pending.chd", NameCase::Sensitive);
    std::ofstream(base_ / "real" / "made.chd") << "CHD";
    EXPECT_EQ(key("real/sub/pending.chd", NameCase::Sensitive), before);
}
#endif

TEST_F(OutputGuardKey, RelativePathsAreTakenAgainstTheWorkingDirectory) {
    const fs::path previous = fs::current_path();
    fs::current_path(base_ / "real");
    const std::string bare = output_guard_key("x.chd", NameCase::Sensitive);
    const std::string dotted = output_guard_key("sub/../x.chd", NameCase::Sensitive);
    fs::current_path(previous);
    const std::string expected = key("real/x.chd", NameCase::Sensitive);
    EXPECT_EQ(bare, expected);
    EXPECT_EQ(dotted, expected);
}

} // namespace
} // namespace brenvik
