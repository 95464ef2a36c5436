#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace brenvik {

// The core speaks UTF-8 (and keeps file names as their own bytes); Qt speaks UTF-16. Bytes
// that are not UTF-8 show as U+FFFD, so a name that is not UTF-8 must travel as its bytes,
// never through the text shown.
inline QString text_from_utf8(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline std::string utf8_from_text(const QString& text) {
    return text.toUtf8().toStdString();
}

} // namespace brenvik
