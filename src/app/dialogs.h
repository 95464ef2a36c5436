#pragma once

#include <QMessageBox>
#include <QString>
#include <memory>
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

// A box as the real boxes show it, modal to `parent`: wide enough for its title as a window
// manager draws it, in a bold title font beside three title-bar buttons.
std::unique_ptr<QMessageBox> message_box(QWidget* parent, QMessageBox::Icon icon,
                                         const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons);

// The width a window needs for `title` in the bold font a window manager often draws titles
// in, beside its icon and three buttons (minimise, maximise, close).
int width_for_title(const QWidget& window, const QString& title);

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
