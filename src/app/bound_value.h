#pragma once

#include <QString>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class QObject;
class QRadioButton;

namespace brenvik {

// A value shown by one or more widgets. set() updates every widget bound to it but runs
// no widget command: commands hang on user actions (clicked, textEdited), never on the
// change notifications that a program-made update also sends.
template <typename T> class BoundValue {
public:
    explicit BoundValue(T initial) : value_(std::move(initial)) {}
    BoundValue(const BoundValue&) = delete;
    BoundValue& operator=(const BoundValue&) = delete;

    const T& get() const { return value_; }

    void set(T value) {
        value_ = std::move(value);
        for (const auto& show : views_) {
            show(value_);
        }
    }

    // `show` puts the value into a widget; it is called at once and after every set().
    void bind(std::function<void(const T&)> show) {
        show(value_);
        views_.push_back(std::move(show));
    }

private:
    T value_;
    std::vector<std::function<void(const T&)>> views_;
};

// A group of radio buttons, keyed as the values are, shows `variable`; a click on one of them
// sets the variable and then runs `command`, which a change the program makes never does.
// The connections live as long as `context`.
void bind_radio_group(QObject* context, BoundValue<QString>& variable,
                      const std::map<QString, QRadioButton*>& buttons,
                      const std::function<void()>& command);

} // namespace brenvik
