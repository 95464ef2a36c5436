/*
 * Replaces the program's boxes with calls that return at once, so no test waits for a user. Calls
 * of every kind go into one list in the order they came, and the answers are plain fields that
 * stay in force until the test changes them.
 */
#pragma once

#include "app/dialogs.h"

#include <QString>
#include <optional>
#include <vector>

namespace brenvik {

// Answers every box as the test says and records what was shown.
class ScriptedDialogs final : public Dialogs {
public:
    enum class Kind { Information, Warning, Error, Question, DirectoryChooser };
    struct Shown {
        Kind kind;
        QString title;
        QString text;
    };

    void information(const QString& title, const QString& text) override {
        shown.push_back({Kind::Information, title, text});
    }
    void warning(const QString& title, const QString& text) override {
        shown.push_back({Kind::Warning, title, text});
    }
    void error(const QString& text) override {
        shown.push_back({Kind::Error, QStringLiteral("Error"), text});
    }
    bool question(const QString& title, const QString& text) override {
        shown.push_back({Kind::Question, title, text});
        return answer_yes;
    }
    std::optional<QString> choose_directory(const QString& title,
                                            const QString& start_dir) override {
        // The start directory is recorded in the text field.
        shown.push_back({Kind::DirectoryChooser, title, start_dir});
        return chosen_directory;
    }

    std::vector<Shown> shown;
    bool answer_yes = true;
    // Left empty, the chooser returns no directory, as if cancelled.
    std::optional<QString> chosen_directory;
};

} // namespace brenvik
