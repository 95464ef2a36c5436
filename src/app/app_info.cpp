/*
 * Builds the texts for the window title and for the Credits, Changelog and About boxes, putting
 * the name and version from the header into them. Each call assembles its text afresh and returns
 * it by value, and about_text() takes its first line from window_title(), so the two cannot
 * differ.
 */
#include "app/app_info.h"

#include <QStringList>

namespace brenvik {

QString window_title() {
    return APP_TITLE + QStringLiteral(" v") + BUILD_VERSION;
}

// Each list entry becomes one line and an empty QString() a blank one. join() puts the newline
// between entries only, so the text ends without one.
QString credits_text() {
    return QStringList{
        APP_TITLE + QStringLiteral(" - a modern rewrite"),
        QString(),
        QStringLiteral("Original version by the Brenvik project"),
        QStringLiteral("  https://brenvik.example"),
        QString(),
        QStringLiteral("ziso - written by Virtuous Flame, compiled by the Brenvik project"),
        QStringLiteral("chdman - by the MAME Project"),
        QStringLiteral("bin2iso - written by Bob Doiron"),
        QStringLiteral("maxcso - written by Unknown W. Brackets"),
    }
        .join(QLatin1Char('\n'));
}

// The newest heading is made from BUILD_VERSION: with 0.2.0 it reads "v0.2.0  - Modern rewrite".
// Raising the version therefore renames this entry, and a release that is to keep its own heading
// needs its number written out, as the older ones have.
QString changelog_text() {
    return QStringList{
        QStringLiteral("v") + BUILD_VERSION + QStringLiteral("  - Modern rewrite"),
        QStringLiteral("  - Cross-platform (Windows / macOS / Linux)"),
        QStringLiteral("  - Threaded command execution (non-blocking UI)"),
        QStringLiteral("  - Auto-detection of external tools"),
        QStringLiteral("  - Better file browser with size display"),
        QStringLiteral("  - Real-time command output logging"),
        QString(),
        QStringLiteral("--- Original version ---"),
        QString(),
        QStringLiteral("v0.1-R6 - Current release of the original version"),
        QString(),
        QStringLiteral("v0.1-R5 - Feature: ISO to CHD directly"),
        QString(),
        QStringLiteral("v0.1-R4 - CSO support; added maxcso"),
        QString(),
        QStringLiteral("v0.1-R3 - No separately installed runtime needed any more; added ziso exe"),
        QString(),
        QStringLiteral("v0.1-R2 - Output from Filename for ZSO; functional drive selection"),
        QString(),
        QStringLiteral("v0.1-R1 - Added Credits, Changelog, Help; Output from Filename"),
        QString(),
        QStringLiteral("v0.1 - First/Alpha Release"),
    }
        .join(QLatin1Char('\n'));
}

QString about_text() {
    return QStringList{
        window_title(),
        QString(),
        QStringLiteral("A tool for compressing PlayStation ISO images"),
        QStringLiteral("into CHD, ZSO, and CSO formats."),
        QString(),
        QStringLiteral("Converted from the original version of the tool."),
    }
        .join(QLatin1Char('\n'));
}

} // namespace brenvik
