/*
 * Works out which formats and engines the found tools allow, and what a click on one does to the
 * other. The preselections are the first entries of what enabled_controls lists, so they name only
 * what can be made. The click functions go by the tables alone and do not ask which tools were
 * found. The current choice is not stored here but passed in by the caller.
 */
#include "tools/options.h"

#include "tools/formats.h"
#include "tools/tool_names.h"

#include <algorithm>

namespace brenvik {

namespace {

std::optional<std::string> first_of(const std::vector<std::string>& keys) {
    return keys.empty() ? std::nullopt : std::optional(keys.front());
}

// Where a click on `engine` leads from a format it cannot make: to the format its tool makes
// whichever engine is chosen (CSO for maxcso), or else to the first it makes as the engine.
std::optional<std::string> format_of_engine(const EngineRow& engine) {
    std::optional<std::string> first;
    for (const FormatRow& format : format_rows()) {
        if (!made_by(format, engine.tool)) {
            continue;
        }
        if (!format.by_engine) {
            return std::string(format.key);
        }
        // Kept rather than returned, as a later row may be made whichever engine is chosen. For
        // maxcso, ZSO is kept first and then CSO returned; ziso has no such row and ends with ZSO.
        if (!first) {
            first = format.key;
        }
    }
    return first;
}

} // namespace

EnabledControls enabled_controls(const ToolTable& tools) {
    EnabledControls enabled;
    enabled.bin2iso = tools.available(KEY_BIN2ISO);
    for (const FormatRow& format : format_rows()) {
        // One available maker is enough: ZSO is offered with either ziso or maxcso alone.
        if (std::ranges::any_of(format.makers, [&tools](const FormatMaker& maker) {
                return tools.available(maker.tool);
            })) {
            enabled.formats.emplace_back(format.key);
        }
    }
    for (const EngineRow& engine : engine_rows()) {
        if (tools.available(engine.tool)) {
            enabled.engines.emplace_back(engine.key);
        }
    }
    return enabled;
}

std::string initial_format() {
    return std::string(format_rows().front().key);
}

std::string initial_engine() {
    return std::string(engine_rows().front().key);
}

std::optional<std::string> preselected_format(const ToolTable& tools) {
    return first_of(enabled_controls(tools).formats);
}

std::optional<std::string> preselected_engine(const ToolTable& tools) {
    return first_of(enabled_controls(tools).engines);
}

std::optional<std::string> engine_after_format_click(std::string_view format) {
    const auto clicked = find_format(format);
    if (!clicked || clicked->by_engine) {
        return std::nullopt;
    }
    // CSO's only maker moves the engine to maxcso; CHD's is chdman, which is no engine's tool, so
    // the engine stays.
    const auto engine = engine_of_tool(clicked->makers.front().tool);
    return engine ? std::optional(std::string(engine->key)) : std::nullopt;
}

std::optional<std::string> format_after_engine_click(std::string_view engine,
                                                     std::string_view format) {
    const auto clicked = find_engine(engine);
    if (!clicked) {
        return std::nullopt;
    }
    // With ZSO chosen, either engine leaves it in place; with CSO chosen, a click on ziso goes on
    // to format_of_engine.
    if (const auto current = find_format(format); current && made_by(*current, clicked->tool)) {
        return std::nullopt;
    }
    return format_of_engine(*clicked);
}

} // namespace brenvik
