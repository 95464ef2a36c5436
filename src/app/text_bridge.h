#pragma once

#include "base/utf8.h"

#include <QString>
#include <string>
#include <string_view>

namespace brenvik {

// The core speaks UTF-8 (and keeps file names as their own bytes, on Windows as WTF-8); Qt
// speaks UTF-16. Bytes that are not UTF-8 show as U+FFFD, so a name that is not UTF-8 must
// travel as its bytes, never through the text shown. The core replaces them before Qt sees
// them, so that a name shows in the log as in the file list: Qt alone would show an unpaired
// surrogate of a Windows name as three U+FFFD.
inline QString text_from_utf8(std::string_view bytes) {
    const std::string shown = shown_utf8(bytes);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

inline std::string utf8_from_text(const QString& text) {
    return text.toUtf8().toStdString();
}

} // namespace brenvik
