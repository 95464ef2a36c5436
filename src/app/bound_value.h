#pragma once

#include <functional>
#include <utility>
#include <vector>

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

} // namespace brenvik
