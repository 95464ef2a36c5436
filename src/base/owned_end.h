#pragma once

#include "base/platform.h"

#include <type_traits>
#include <utility>

namespace brenvik {

// A descriptor (POSIX) or handle (Windows), as the runner and the output reader pass them on.
using NativeEnd = std::conditional_t<IS_WINDOWS, void*, int>;

// What stands for no descriptor or handle.
inline constexpr NativeEnd NO_END = [] {
    if constexpr (IS_WINDOWS) {
        return NativeEnd{};
    } else {
        return NativeEnd{-1};
    }
}();

// Owns one descriptor (POSIX) or handle (Windows) and closes it once.
class OwnedEnd {
public:
    OwnedEnd() = default;
    explicit OwnedEnd(NativeEnd end) : end_(end) {}
    OwnedEnd(OwnedEnd&& other) noexcept : end_(std::exchange(other.end_, NO_END)) {}
    OwnedEnd& operator=(OwnedEnd&& other) noexcept {
        if (this != &other) {
            reset();
            end_ = std::exchange(other.end_, NO_END);
        }
        return *this;
    }
    OwnedEnd(const OwnedEnd&) = delete;
    OwnedEnd& operator=(const OwnedEnd&) = delete;
    ~OwnedEnd() { reset(); }

    NativeEnd get() const { return end_; }
    bool valid() const { return end_ != NO_END; }
    NativeEnd release() { return std::exchange(end_, NO_END); }
    void reset();

private:
    NativeEnd end_ = NO_END;
};

} // namespace brenvik
