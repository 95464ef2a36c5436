/*
 * Checks the parts of tool discovery that need no files: how tool names are spelled, how a PATH
 * value is split, and how the table of found tools answers lookups and is turned into a report.
 */
#include "tools/tool_discovery.h"
#include "tools/tool_names.h"

#include <gtest/gtest.h>

namespace brenvik {
namespace {

TEST(ToolNames, ExeSuffixOnlyOnWindows) {
    // The second argument decides about the suffix, so both spellings can be checked on either
    // platform.
    EXPECT_EQ(_tool_name("chdman", true), "chdman.exe");
    EXPECT_EQ(_tool_name("chdman", false), "chdman");
    const std::string suffix = IS_WINDOWS ? ".exe" : "";
    EXPECT_EQ(TOOL_CHDMAN, "chdman" + suffix);
    EXPECT_EQ(TOOL_ZISO, "ziso" + suffix);
    EXPECT_EQ(TOOL_MAXCSO, "maxcso" + suffix);
    EXPECT_EQ(TOOL_BIN2ISO, "bin2iso" + suffix);
}

struct SplitCase {
    const char* value;
    PathStyle style;
    std::vector<std::string> dirs;
};

TEST(SplitSearchPath, FollowsEachPlatformsRules) {
    // POSIX keeps empty entries, as they mean the working directory: "/a::/b:" gives "/a", "",
    // "/b" and "", and an empty value gives one empty entry. Windows drops them, even a quoted "",
    // so an empty value gives none. Quotes are removed and protect a ";" inside them, the colon of
    // a drive does not split, and on POSIX repeated directories stay.
    const SplitCase cases[] = {
        {"/usr/bin:/bin", PathStyle::Posix, {"/usr/bin", "/bin"}},
        {":/usr/bin", PathStyle::Posix, {"", "/usr/bin"}},
        {"/a::/b:", PathStyle::Posix, {"/a", "", "/b", ""}},
        {"", PathStyle::Posix, {""}},
        {"/a;/b", PathStyle::Posix, {"/a;/b"}},
        {"/bin:/bin", PathStyle::Posix, {"/bin", "/bin"}},
        {R"(C:\Windows;"C:\Program Files\Tools";D:\bin)",
         PathStyle::Windows,
         {R"(C:\Windows)", R"(C:\Program Files\Tools)", R"(D:\bin)"}},
        {R"("C:\odd;name";C:\bin)", PathStyle::Windows, {R"(C:\odd;name)", R"(C:\bin)"}},
        {R"(;C:\a;;"";C:\b;)", PathStyle::Windows, {R"(C:\a)", R"(C:\b)"}},
        {R"(C:\a:b)", PathStyle::Windows, {R"(C:\a:b)"}},
        {"", PathStyle::Windows, {}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(split_search_path(c.value, c.style), c.dirs) << c.value;
    }
}

TEST(ToolTable, StartsWithAllFourMissingInReportOrder) {
    const ToolTable tools;
    // Stops here on a wrong count; the keys are then looked up one by one.
    ASSERT_EQ(tools.entries().size(), 4u);
    for (const std::string_view key : TOOL_KEYS) {
        EXPECT_FALSE(tools.available(key)) << key;
    }
    // The order of these lines is fixed and does not depend on what was found.
    const std::vector<std::string> expected = {
        "Tool detection results:",    "  [MISS] chdman: not found",  "  [MISS] ziso: not found",
        "  [MISS] maxcso: not found", "  [MISS] bin2iso: not found",
    };
    EXPECT_EQ(detection_report(tools), expected);
}

TEST(ToolTable, LooksUpPathsByKey) {
    const ToolTable tools({{"chdman", std::nullopt},
                           {"ziso", "ziso"},
                           {"maxcso", "/opt/tools/maxcso"},
                           {"bin2iso", std::nullopt}});
    EXPECT_EQ(tools.path("ziso"), "ziso");
    EXPECT_EQ(tools.path("maxcso"), "/opt/tools/maxcso");
    EXPECT_FALSE(tools.available("chdman"));
    // A key outside the table counts as not available and is no error.
    EXPECT_FALSE(tools.available("unknown"));
    const std::vector<std::string> expected = {
        "Tool detection results:",     "  [MISS] chdman: not found",
        "  [OK]   ziso: ziso",         "  [OK]   maxcso: /opt/tools/maxcso",
        "  [MISS] bin2iso: not found",
    };
    EXPECT_EQ(detection_report(tools), expected);
}

} // namespace
} // namespace brenvik
