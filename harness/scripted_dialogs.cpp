/*
 * Replaces the message boxes with a record: a call appends what it would have shown to `shown` and
 * returns at once, and the two calls that need an answer take it from public members a script can
 * set beforehand.
 */
#include "scripted_dialogs.h"

namespace brenvik {

void ScriptedDialogs::information(const QString& title, const QString& text) {
    shown.push_back({Kind::Information, title, text});
}

void ScriptedDialogs::warning(const QString& title, const QString& text) {
    shown.push_back({Kind::Warning, title, text});
}

void ScriptedDialogs::error(const QString& text) {
    shown.push_back({Kind::Error, QStringLiteral("Error"), text});
}

bool ScriptedDialogs::question(const QString& title, const QString& text) {
    shown.push_back({Kind::Question, title, text});
    return answer_yes;
}

std::optional<QString> ScriptedDialogs::choose_directory(const QString& title,
                                                         const QString& start_dir) {
    // The start directory fills the text's place, so shown_texts() lists it after the title.
    shown.push_back({Kind::DirectoryChooser, title, start_dir});
    return chosen_directory;
}

QStringList ScriptedDialogs::shown_texts() const {
    QStringList texts;
    for (const Shown& box : shown) {
        texts << box.title + QStringLiteral(": ") + box.text;
    }
    return texts;
}

} // namespace brenvik
