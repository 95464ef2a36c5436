#pragma once

#include "app/dialogs.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace brenvik {

// Answers every box as the script says and records what was shown.
class ScriptedDialogs final : public Dialogs {
public:
    enum class Kind { Information, Warning, Error, Question, DirectoryChooser };
    struct Shown {
        Kind kind;
        QString title;
        QString text;
    };

    void information(const QString& title, const QString& text) override;
    void warning(const QString& title, const QString& text) override;
    void error(const QString& text) override;
    bool question(const QString& title, const QString& text) override;
    std::optional<QString> choose_directory(const QString& title,
                                            const QString& start_dir) override;

    // Each box shown, as "title: text", so that a run that went wrong can say why.
    QStringList shown_texts() const;

    std::vector<Shown> shown;
    bool answer_yes = true;
    std::optional<QString> chosen_directory;
};

} // namespace brenvik
