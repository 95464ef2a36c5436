#pragma once

#include <QString>
#include <string>
#include <utility>

namespace brenvik {

// The directory entry's text as the program last put it there, with the bytes it stands for:
// a directory whose name is not UTF-8 shows with replacement characters, yet is still reached
// by its own bytes for as long as the entry shows that text. Any other text is read as UTF-8.
class DirectoryText {
public:
    DirectoryText(QString shown, std::string bytes)
        : shown_(std::move(shown)), bytes_(std::move(bytes)) {}

    // The directory the entry names while it shows `entry`.
    std::string bytes_for(const QString& entry) const;

private:
    QString shown_;
    std::string bytes_;
};

} // namespace brenvik
