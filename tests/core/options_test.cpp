/*
 * Checks the rules that set the format and engine choices, both at start-up and after each click.
 * The start-up test turns a set of tool names into a tool table and compares the offered and
 * preselected keys with a fixed row. The click test carries one choice through a sequence, so each
 * step starts from what the step before it left. Expected keys are written out here and not read
 * from the format table, so a changed row there shows up as a failure.
 */
#include "tools/options.h"
#include "tools/tool_names.h"

#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace brenvik {
namespace {

using Keys = std::vector<std::string>;

// A tool table in which exactly the tools named in `found` were found.
ToolTable table_with(const std::set<std::string>& found) {
    // Goes by the tool keys, not by `found`, so a name in `found` that is no tool key drops out
    // without an error.
    std::vector<ToolEntry> entries;
    for (const std::string_view key : TOOL_KEYS) {
        const std::string name(key);
        entries.push_back(
            {name, found.contains(name) ? std::optional("/t/" + name) : std::nullopt});
    }
    return ToolTable(std::move(entries));
}

// The key lists are compared as vectors, so the order in which formats and engines are offered
// counts too.
struct StartRow {
    std::set<std::string> found;       // compression tools; each row runs with and without bin2iso
    Keys formats;                      // offered
    Keys engines;                      // offered
    std::optional<std::string> format; // preselected; nothing keeps the window's initial one
    std::optional<std::string> engine;
};

TEST(Options, StartUpTableForEverySetOfTools) {
    // Left empty on purpose: it stands in the columns where no preselection is expected.
    const std::optional<std::string> keep;
    // The eight rows are all the subsets of three tools. The preselected key is the first one
    // offered: with ziso and maxcso found, zso comes before cso and ziso before maxcso. With
    // chdman alone, chd is offered but no engine.
    const StartRow rows[] = {
        {{}, {}, {}, keep, keep},
        {{"chdman"}, {"chd"}, {}, "chd", keep},
        {{"ziso"}, {"zso"}, {"ziso"}, "zso", "ziso"},
        {{"maxcso"}, {"zso", "cso"}, {"maxcso"}, "zso", "maxcso"},
        {{"chdman", "ziso"}, {"chd", "zso"}, {"ziso"}, "chd", "ziso"},
        {{"chdman", "maxcso"}, {"chd", "zso", "cso"}, {"maxcso"}, "chd", "maxcso"},
        {{"ziso", "maxcso"}, {"zso", "cso"}, {"ziso", "maxcso"}, "zso", "ziso"},
        {{"chdman", "ziso", "maxcso"}, {"chd", "zso", "cso"}, {"ziso", "maxcso"}, "chd", "ziso"},
    };
    for (const StartRow& row : rows) {
        // Both passes expect the same formats and engines, so bin2iso may change nothing but its
        // own flag.
        for (const bool bin2iso : {false, true}) {
            // A copy, because the row has to stay as it is for the other pass.
            std::set<std::string> found = row.found;
            if (bin2iso) {
                found.insert("bin2iso");
            }
            std::string names;
            for (const std::string& name : found) {
                names += " " + name;
            }
            SCOPED_TRACE("found:" + names);
            const ToolTable table = table_with(found);
            const EnabledControls enabled = enabled_controls(table);
            EXPECT_EQ(enabled.formats, row.formats);
            EXPECT_EQ(enabled.engines, row.engines);
            EXPECT_EQ(enabled.bin2iso, bin2iso);
            EXPECT_EQ(preselected_format(table), row.format);
            EXPECT_EQ(preselected_engine(table), row.engine);
        }
    }
}

// The two radio groups as the window holds them; a click runs the group's rule.
struct Choice {
    std::string format;
    std::string engine;

    // The rule sees only the new format. Without an answer the engine stays, as when chd is
    // clicked.
    void click_format(std::string_view clicked) {
        format = clicked;
        if (auto engine_now = engine_after_format_click(format)) {
            engine = *engine_now;
        }
    }
    // This rule needs the format as well, since that decides whether anything moves: a click on
    // maxcso turns chd into cso but keeps zso. The format is set directly, so the other group's
    // rule does not run in turn.
    void click_engine(std::string_view clicked) {
        engine = clicked;
        if (auto format_now = format_after_engine_click(engine, format)) {
            format = *format_now;
        }
    }
};

// Both groups are given after each click, so a step also fails if the group that should have
// stayed has moved.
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
    // In the first sequence cso brings maxcso with it, ziso cannot make cso and moves the format
    // to zso, and maxcso then keeps zso.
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
        {"chd clicked again, then engines with chd between",
         {"chd", "ziso"},
         {{'f', "chd", "chd", "ziso"},
          {'e', "maxcso", "cso", "maxcso"},
          {'f', "chd", "chd", "maxcso"},
          {'e', "ziso", "zso", "ziso"}}},
        {"zso and cso back and forth under maxcso",
         {"chd", "ziso"},
         {{'e', "maxcso", "cso", "maxcso"},
          {'f', "zso", "zso", "maxcso"},
          {'f', "cso", "cso", "maxcso"},
          {'f', "zso", "zso", "maxcso"}}},
    };
    for (const Sequence& sequence : sequences) {
        Choice choice = sequence.start;
        for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
            const Step& step = sequence.steps[i];
            SCOPED_TRACE(testing::Message() << sequence.name << ", step " << i + 1);
            // Any letter other than 'f' counts as an engine click.
            if (step.group == 'f') {
                choice.click_format(step.clicked);
            } else {
                choice.click_engine(step.clicked);
            }
            // A failed check does not stop the sequence, and later steps go on from the wrong
            // choice, so the first failing step is the one to look at.
            EXPECT_EQ(choice.format, step.format_after);
            EXPECT_EQ(choice.engine, step.engine_after);
        }
    }
}

} // namespace
} // namespace brenvik
