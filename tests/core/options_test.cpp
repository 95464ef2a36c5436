#include "tools/options.h"

#include <gtest/gtest.h>

namespace brenvik {
namespace {

ToolTable table_with(bool chdman, bool ziso, bool maxcso, bool bin2iso) {
    const auto path = [](bool found, const char* where) {
        return found ? std::optional<std::string>(where) : std::nullopt;
    };
    return ToolTable({{"chdman", path(chdman, "/t/chdman")},
                      {"ziso", path(ziso, "/t/ziso")},
                      {"maxcso", path(maxcso, "/t/maxcso")},
                      {"bin2iso", path(bin2iso, "/t/bin2iso")}});
}

struct StartRow {
    bool chdman, ziso, maxcso;
    bool chd, zso, cso;              // enabled formats
    bool engine_ziso, engine_maxcso; // enabled engines
    const char* format;              // after preselection from the initial "chd"
    const char* engine;              // after preselection from the initial "ziso"
};

TEST(Options, StartUpTableForEverySetOfTools) {
    const StartRow rows[] = {
        {false, false, false, false, false, false, false, false, "chd", "ziso"},
        {true, false, false, true, false, false, false, false, "chd", "ziso"},
        {false, true, false, false, true, false, true, false, "zso", "ziso"},
        {false, false, true, false, true, true, false, true, "zso", "maxcso"},
        {true, true, false, true, true, false, true, false, "chd", "ziso"},
        {true, false, true, true, true, true, false, true, "chd", "maxcso"},
        {false, true, true, false, true, true, true, true, "zso", "ziso"},
        {true, true, true, true, true, true, true, true, "chd", "ziso"},
    };
    for (const StartRow& row : rows) {
        for (const bool bin2iso : {false, true}) {
            SCOPED_TRACE(testing::Message() << "chdman " << row.chdman << " ziso " << row.ziso
                                            << " maxcso " << row.maxcso << " bin2iso " << bin2iso);
            const ToolTable tools = table_with(row.chdman, row.ziso, row.maxcso, bin2iso);
            const EnabledControls enabled = enabled_controls(tools);
            EXPECT_EQ(enabled.format_chd, row.chd);
            EXPECT_EQ(enabled.format_zso, row.zso);
            EXPECT_EQ(enabled.format_cso, row.cso);
            EXPECT_EQ(enabled.engine_ziso, row.engine_ziso);
            EXPECT_EQ(enabled.engine_maxcso, row.engine_maxcso);
            EXPECT_EQ(enabled.bin2iso, bin2iso);
            EXPECT_EQ(preselected_format(tools).value_or("chd"), row.format);
            EXPECT_EQ(preselected_engine(tools).value_or("ziso"), row.engine);
        }
    }
}

TEST(Options, NothingPreselectedWithoutCompressionTools) {
    const ToolTable tools = table_with(false, false, false, true);
    EXPECT_EQ(preselected_format(tools), std::nullopt);
    EXPECT_EQ(preselected_engine(tools), std::nullopt);
}

// The two radio groups as the window holds them; a click runs the group's rule.
struct Choice {
    std::string format;
    std::string engine;

    void click_format(std::string_view clicked) {
        format = clicked;
        if (auto engine_now = engine_after_format_click(format)) {
            engine = *engine_now;
        }
    }
    void click_engine(std::string_view clicked) {
        engine = clicked;
        if (auto format_now = format_after_engine_click(engine, format)) {
            format = *format_now;
        }
    }
};

struct Step {
    char group; // 'f' for a format click, 'e' for an engine click
    const char* clicked;
    const char* format_after;
    const char* engine_after;
};

struct Sequence {
    const char* name;
    Choice start;
    std::vector<Step> steps;
};

TEST(Options, CouplingFollowsEveryClick) {
    const Sequence sequences[] = {
        {"cso then ziso then maxcso",
         {"chd", "ziso"},
         {{'f', "cso", "cso", "maxcso"},
          {'e', "ziso", "zso", "ziso"},
          {'e', "maxcso", "zso", "maxcso"}}},
        {"engines from chd",
         {"chd", "ziso"},
         {{'e', "maxcso", "cso", "maxcso"}, {'e', "ziso", "zso", "ziso"}}},
        {"zso keeps maxcso", {"cso", "maxcso"}, {{'f', "zso", "zso", "maxcso"}}},
        {"chd keeps the engine",
         {"cso", "maxcso"},
         {{'f', "chd", "chd", "maxcso"}, {'f', "zso", "zso", "maxcso"}}},
        {"selected ziso clicked again", {"chd", "ziso"}, {{'e', "ziso", "zso", "ziso"}}},
        {"selected maxcso clicked again", {"chd", "maxcso"}, {{'e', "maxcso", "cso", "maxcso"}}},
        {"maxcso keeps cso", {"cso", "maxcso"}, {{'e', "maxcso", "cso", "maxcso"}}},
        {"ziso leaves cso", {"cso", "maxcso"}, {{'e', "ziso", "zso", "ziso"}}},
        {"selected cso clicked again", {"cso", "maxcso"}, {{'f', "cso", "cso", "maxcso"}}},
    };
    for (const Sequence& sequence : sequences) {
        Choice choice = sequence.start;
        for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
            const Step& step = sequence.steps[i];
            SCOPED_TRACE(testing::Message() << sequence.name << ", step " << i + 1);
            if (step.group == 'f') {
                choice.click_format(step.clicked);
            } else {
                choice.click_engine(step.clicked);
            }
            EXPECT_EQ(choice.format, step.format_after);
            EXPECT_EQ(choice.engine, step.engine_after);
        }
    }
}

} // namespace
} // namespace brenvik
