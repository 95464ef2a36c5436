#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace brenvik {

// Every modal box and the directory chooser go through here, so tests can answer them.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void information(const QString& title, const QString& text) = 0;
    virtual void warning(const QString& title, const QString& text) = 0;
    // Always titled "Error".
    virtual void error(const QString& text) = 0;
    // True when the user answered yes.
    virtual bool question(const QString& title, const QString& text) = 0;
    // The chosen directory, or nothing when the user cancelled.
    virtual std::optional<QString> choose_directory(const QString& title,
                                                    const QString& start_dir) = 0;
};

// The real boxes, modal to `parent`.
class QtDialogs final : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent) : parent_(parent) {}
    void information(const QString& title, const QString& text) override;
    void warning(const QString& title, const QString& text) override;
    void error(const QString& text) override;
    bool question(const QString& title, const QString& text) override;
    std::optional<QString> choose_directory(const QString& title,
                                            const QString& start_dir) override;

private:
    QWidget* parent_;
};

} // namespace brenvik
