#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace brenvik {

// One element of a tool's argument vector as a format's row writes it: fixed text, or the
// place of the source or the output path. The tool's own path comes before them all.
struct ArgumentElement {
    enum class Kind { Text, Source, Output };
    Kind kind = Kind::Text;
    std::string_view text;

    constexpr ArgumentElement(const char* fixed) : text(fixed) {}
    constexpr explicit ArgumentElement(Kind place) : kind(place) {}
};

// A tool that makes a format (its key, as the tool table has it) and how it is called.
struct FormatMaker {
    std::string_view tool;
    std::span<const ArgumentElement> arguments;
};

struct FormatRow {
    std::string_view key;   // what format_var holds, and the output's extension
    std::string_view label; // as its radio button shows it
    // Made by the engine the user chooses: one maker per engine, found by the engine's tool.
    // Otherwise one maker, whichever engine is chosen.
    bool by_engine = false;
    std::span<const FormatMaker> makers;
    bool iso_only = false; // a CUE sheet is refused
};

struct EngineRow {
    std::string_view key;   // what engine_var holds
    std::string_view label; // as its radio button shows it
    std::string_view tool;
};

// The formats and the engines in the order of their radio buttons.
std::span<const FormatRow> format_rows();
std::span<const EngineRow> engine_rows();

std::optional<FormatRow> find_format(std::string_view key);
std::optional<EngineRow> find_engine(std::string_view key);
// The engine whose tool `tool` is, if any.
std::optional<EngineRow> engine_of_tool(std::string_view tool);

// Who makes `format` while `engine` (a key) is chosen; nothing when the format is made by
// the chosen engine and `engine` is none that makes it.
std::optional<FormatMaker> maker_for(const FormatRow& format, std::string_view engine);

// Whether the tool `tool` is one that makes `format`, with whichever engine.
bool made_by(const FormatRow& format, std::string_view tool);

} // namespace brenvik
