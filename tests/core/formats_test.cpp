// The table of formats and engines: what a row must hold for the window, the options and the
// commands to work from it, and how those follow every row of it.

#include "tools/commands.h"
#include "tools/formats.h"
#include "tools/options.h"
#include "tools/tool_names.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace brenvik {
namespace {

bool is_tool_key(std::string_view key) {
    return std::ranges::find(TOOL_KEYS, key) != TOOL_KEYS.end();
}

// Every tool found at "/t/<key>", except `missing`.
ToolTable tools_without(std::string_view missing) {
    // Each tool key gets an entry, and the missing tool's entry holds no path. With "ziso"
    // missing, "maxcso" still maps to "/t/maxcso".
    std::vector<ToolEntry> entries;
    for (const std::string_view key : TOOL_KEYS) {
        const std::string name(key);
        entries.push_back({name, key == missing ? std::nullopt : std::optional("/t/" + name)});
    }
    return ToolTable(std::move(entries));
}

TEST(FormatTable, EveryRowCanBeShownAndMade) {
    // Collected across all rows, since a key has to be unique in the whole table.
    std::set<std::string_view> format_keys;
    for (const FormatRow& format : format_rows()) {
        SCOPED_TRACE(format.key);
        EXPECT_FALSE(format.key.empty());
        EXPECT_FALSE(format.label.empty());
        // Two rows of one key would share one radio button.
        EXPECT_TRUE(format_keys.insert(format.key).second);
        // An assertion, because the loop over the makers would pass unnoticed on an empty list,
        // and the click test below takes makers.front().
        ASSERT_FALSE(format.makers.empty());
        // Where the engine has no say, a second maker would leave it open which tool runs.
        if (!format.by_engine) {
            EXPECT_EQ(format.makers.size(), 1u);
        }
        // Started afresh for each format: one tool may make several formats, but may stand only
        // once among the makers of one.
        std::set<std::string_view> tools;
        for (const FormatMaker& maker : format.makers) {
            SCOPED_TRACE(maker.tool);
            EXPECT_TRUE(is_tool_key(maker.tool));
            EXPECT_TRUE(tools.insert(maker.tool).second);
            // Such a format finds its maker through the chosen engine's tool, so a maker whose
            // tool belongs to no engine could never be picked.
            if (format.by_engine) {
                EXPECT_TRUE(engine_of_tool(maker.tool).has_value());
            }
            // The output must be an element of its own: it is the path the guard holds.
            const auto count = [&maker](ArgumentElement::Kind kind) {
                return std::ranges::count_if(
                    maker.arguments, [kind](const ArgumentElement& e) { return e.kind == kind; });
            };
            // Exactly one of each kind, which is what lets the next test find each path once in
            // the finished command.
            EXPECT_EQ(count(ArgumentElement::Kind::Source), 1);
            EXPECT_EQ(count(ArgumentElement::Kind::Output), 1);
        }
    }
    std::set<std::string_view> engine_keys;
    std::set<std::string_view> engine_tools;
    for (const EngineRow& engine : engine_rows()) {
        SCOPED_TRACE(engine.key);
        EXPECT_FALSE(engine.key.empty());
        EXPECT_FALSE(engine.label.empty());
        EXPECT_TRUE(engine_keys.insert(engine.key).second);
        // engine_of_tool leads from a tool back to its engine, so two engines sharing a tool would
        // make that answer ambiguous.
        EXPECT_TRUE(engine_tools.insert(engine.tool).second);
        EXPECT_TRUE(is_tool_key(engine.tool));
        // A click on an engine has to end on a format it makes, so an engine without one would
        // have nowhere to go.
        EXPECT_TRUE(std::ranges::any_of(format_rows(), [&engine](const FormatRow& format) {
            return made_by(format, engine.tool);
        }));
    }
}

// Pairs each format with each engine and compares what maker_for picks with what the command
// builder does, first with all tools found and then without the picked one.
TEST(FormatTable, EveryFormatWithEveryEngineIsBuiltOrRefused) {
    for (const FormatRow& format : format_rows()) {
        for (const EngineRow& engine : engine_rows()) {
            SCOPED_TRACE(testing::Message() << format.key << " with " << engine.key);
            // The Posix style keeps "/" in the expected paths on every platform. From
            // /games/game.iso, the row with key "chd" has to give /games/game.chd.
            const CompressRequest request{.source = "/games/game.iso",
                                          .selected_dir = "/games",
                                          .format = std::string(format.key),
                                          .engine = std::string(engine.key),
                                          .style = PathStyle::Posix};
            const auto maker = maker_for(format, engine.key);
            const auto built = build_compress_command(request, tools_without(""));
            // Having no maker is right only where the engine picks the tool and its own tool is
            // not among the makers. The builder then has to refuse, although all tools are found.
            if (!maker) {
                EXPECT_TRUE(format.by_engine);
                EXPECT_FALSE(made_by(format, engine.tool));
                ASSERT_TRUE(std::holds_alternative<CommandRefusal>(built));
                EXPECT_EQ(std::get<CommandRefusal>(built).message,
                          "Unknown format: " + std::string(format.key));
                continue;
            }
            // Only these formats follow the engine. The others keep their one maker whatever is
            // chosen, as cso is made by maxcso even with ziso selected.
            if (format.by_engine) {
                EXPECT_EQ(maker->tool, engine.tool);
            }
            // std::get throws on the wrong alternative, so the test has to stop here if the
            // builder refused.
            ASSERT_TRUE(std::holds_alternative<ArgumentVector>(built));
            const ArgumentVector& command = std::get<ArgumentVector>(built);
            ASSERT_FALSE(command.empty());
            EXPECT_EQ(command.front(), "/t/" + std::string(maker->tool));
            // The count compares whole elements, so a path glued to an option or split in two
            // would not be found.
            EXPECT_EQ(std::ranges::count(command, "/games/game.iso"), 1);
            EXPECT_EQ(std::ranges::count(command, "/games/game." + std::string(format.key)), 1);
            // The one extra element is the program's path in front; otherwise each argument of the
            // row becomes one element of the command.
            EXPECT_EQ(command.size(), maker->arguments.size() + 1);

            // Only the picked tool is taken away. The builder has to refuse and name it, not fall
            // back on another maker that is still found.
            const auto refused = build_compress_command(request, tools_without(maker->tool));
            ASSERT_TRUE(std::holds_alternative<CommandRefusal>(refused));
            EXPECT_EQ(std::get<CommandRefusal>(refused).message,
                      std::string(maker->tool) + " not found. Cannot create " +
                          std::string(format.label) + ".");
        }
    }
}

TEST(FormatTable, CueSheetsAreRefusedForTheIsoOnlyRows) {
    for (const FormatRow& format : format_rows()) {
        SCOPED_TRACE(format.key);
        // One engine serves for all rows, as the refusal is expected to depend on the format
        // alone.
        const CompressRequest request{.source = "/games/game.cue",
                                      .selected_dir = "/games",
                                      .format = std::string(format.key),
                                      .engine = std::string(engine_rows().front().key),
                                      .style = PathStyle::Posix};
        // Equality checks both directions: rows marked iso_only refuse the sheet, and the rest
        // raise no objection to it.
        EXPECT_EQ(source_refusal(request).has_value(), format.iso_only);
    }
}

// Whatever was chosen, a click leaves a format that the clicked engine makes, and a click on
// a format that one engine's tool makes alone chooses that engine.
TEST(FormatTable, EveryClickLeavesAChoiceTheToolsMake) {
    for (const FormatRow& chosen : format_rows()) {
        for (const EngineRow& clicked : engine_rows()) {
            SCOPED_TRACE(testing::Message()
                         << "format " << chosen.key << ", click " << clicked.key);
            // No value means that the format stays. A click on ziso turns chd into zso, while a
            // click on maxcso leaves cso alone.
            const std::string format = format_after_engine_click(clicked.key, chosen.key)
                                           .value_or(std::string(chosen.key));
            const auto row = find_format(format);
            ASSERT_TRUE(row.has_value());
            EXPECT_TRUE(made_by(*row, clicked.tool));
        }
    }
    for (const EngineRow& chosen : engine_rows()) {
        for (const FormatRow& clicked : format_rows()) {
            SCOPED_TRACE(testing::Message()
                         << "engine " << chosen.key << ", click " << clicked.key);
            const std::string engine =
                engine_after_format_click(clicked.key).value_or(std::string(chosen.key));
            // Empty in two cases: the engine picks the maker, or the only maker's tool is no
            // engine, as with chdman for chd. The engine then has to stay as it was. For cso the
            // only maker is maxcso, so that engine is expected.
            const auto own_engine =
                clicked.by_engine ? std::nullopt : engine_of_tool(clicked.makers.front().tool);
            EXPECT_EQ(engine, own_engine ? own_engine->key : chosen.key);
        }
    }
}

} // namespace
} // namespace brenvik
