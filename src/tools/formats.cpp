/*
 * Holds the constant tables of formats, makers and engines and answers lookups in them. A format
 * lists its makers by tool, an engine names the tool it stands for, and maker_for joins the two on
 * that tool. Lookups give copies of rows, whose spans still point into the tables; these last as
 * long as the program.
 */
#include "tools/formats.h"

#include "tools/tool_names.h"

#include <algorithm>

namespace brenvik {

namespace {

constexpr ArgumentElement SOURCE{ArgumentElement::Kind::Source};
constexpr ArgumentElement OUTPUT{ArgumentElement::Kind::Output};

constexpr ArgumentElement CHDMAN_CREATECD[] = {"createcd", "-i", SOURCE, "-o", OUTPUT};
constexpr ArgumentElement ZISO_LEVEL_1[] = {"-c", "1", SOURCE, OUTPUT};
constexpr ArgumentElement MAXCSO_ZSO[] = {"--format=zso", "--block=2048", SOURCE, "-o", OUTPUT};
constexpr ArgumentElement MAXCSO_CSO[] = {"--block=2048", SOURCE, "-o", OUTPUT};

constexpr FormatMaker CHD_MAKERS[] = {{KEY_CHDMAN, CHDMAN_CREATECD}};
constexpr FormatMaker ZSO_MAKERS[] = {{KEY_ZISO, ZISO_LEVEL_1}, {KEY_MAXCSO, MAXCSO_ZSO}};
constexpr FormatMaker CSO_MAKERS[] = {{KEY_MAXCSO, MAXCSO_CSO}};

// The order counts beyond the buttons: initial_format takes the first row, and format_of_engine
// searches from the top. Each row needs at least one maker, since maker_for takes the front one
// unchecked when by_engine is false.
constexpr FormatRow FORMATS[] = {
    {.key = "chd", .label = "CHD", .by_engine = false, .makers = CHD_MAKERS, .iso_only = false},
    {.key = "zso", .label = "ZSO", .by_engine = true, .makers = ZSO_MAKERS, .iso_only = true},
    {.key = "cso", .label = "CSO", .by_engine = false, .makers = CSO_MAKERS, .iso_only = true},
};

constexpr EngineRow ENGINES[] = {
    {.key = "ziso", .label = "ziso", .tool = KEY_ZISO},
    {.key = "maxcso", .label = "maxcso", .tool = KEY_MAXCSO},
};

template <typename Row, typename Test>
std::optional<Row> first_row(std::span<const Row> rows, Test test) {
    // The first match wins, so a second row with the same key would never be found.
    const auto found = std::ranges::find_if(rows, test);
    return found == rows.end() ? std::nullopt : std::optional<Row>(*found);
}

} // namespace

std::span<const FormatRow> format_rows() {
    return FORMATS;
}

std::span<const EngineRow> engine_rows() {
    return ENGINES;
}

std::optional<FormatRow> find_format(std::string_view key) {
    return first_row(format_rows(), [key](const FormatRow& row) { return row.key == key; });
}

std::optional<EngineRow> find_engine(std::string_view key) {
    return first_row(engine_rows(), [key](const EngineRow& row) { return row.key == key; });
}

std::optional<EngineRow> engine_of_tool(std::string_view tool) {
    return first_row(engine_rows(), [tool](const EngineRow& row) { return row.tool == tool; });
}

std::optional<FormatMaker> maker_for(const FormatRow& format, std::string_view engine) {
    if (!format.by_engine) {
        // The engine key is not even looked up here, so an unknown one does no harm.
        return format.makers.front();
    }
    const auto chosen = find_engine(engine);
    if (!chosen) {
        return std::nullopt;
    }
    // For ZSO and "maxcso", the engine's tool is KEY_MAXCSO, which picks the second maker and its
    // MAXCSO_ZSO arguments.
    return first_row(format.makers,
                     [&chosen](const FormatMaker& maker) { return maker.tool == chosen->tool; });
}

bool made_by(const FormatRow& format, std::string_view tool) {
    return std::ranges::any_of(format.makers,
                               [tool](const FormatMaker& maker) { return maker.tool == tool; });
}

} // namespace brenvik
