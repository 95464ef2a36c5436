/*
 * Decides which format and engine controls are enabled, which are chosen at first, and how a click
 * on one group moves the other. The functions hold no state; an empty result from the click
 * functions means the other group stays as it is.
 */
#include "tools/options.h"

#include "tools/tool_names.h"

namespace brenvik {

EnabledControls enabled_controls(const ToolTable& tools) {
    const bool chdman = tools.available(KEY_CHDMAN);
    const bool ziso = tools.available(KEY_ZISO);
    const bool maxcso = tools.available(KEY_MAXCSO);
    return {
        .format_chd = chdman,
        .format_zso = ziso || maxcso,
        .format_cso = maxcso,
        .engine_ziso = ziso,
        .engine_maxcso = maxcso,
        .bin2iso = tools.available(KEY_BIN2ISO),
    };
}

std::optional<std::string> preselected_format(const ToolTable& tools) {
    if (tools.available(KEY_CHDMAN)) {
        return std::string(FORMAT_CHD);
    }
    // ZSO is chosen only when one of its engines is available, so preselected_engine then has an
    // answer too.
    if (tools.available(KEY_ZISO) || tools.available(KEY_MAXCSO)) {
        return std::string(FORMAT_ZSO);
    }
    return std::nullopt;
}

std::optional<std::string> preselected_engine(const ToolTable& tools) {
    if (tools.available(KEY_ZISO)) {
        return std::string(ENGINE_ZISO);
    }
    if (tools.available(KEY_MAXCSO)) {
        return std::string(ENGINE_MAXCSO);
    }
    return std::nullopt;
}

std::optional<std::string> engine_after_format_click(std::string_view format) {
    if (format == FORMAT_CSO) {
        return std::string(ENGINE_MAXCSO);
    }
    // Both engines make ZSO and CHD uses neither, so these clicks leave the engine alone.
    return std::nullopt;
}

std::optional<std::string> format_after_engine_click(std::string_view engine,
                                                     std::string_view format) {
    if (engine == ENGINE_ZISO) {
        return std::string(FORMAT_ZSO);
    }
    // maxcso makes both ZSO and CSO, so either one stays; from CHD the format moves to CSO.
    if (engine == ENGINE_MAXCSO && format != FORMAT_ZSO && format != FORMAT_CSO) {
        return std::string(FORMAT_CSO);
    }
    return std::nullopt;
}

} // namespace brenvik
