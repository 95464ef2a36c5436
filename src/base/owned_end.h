#pragma once

#include "base/platform.h"

#include <type_traits>
#include <utility>

namespace brenvik {

// A descriptor (POSIX) or handle (Windows), as the runner and the output reader pass them on.
using NativeEnd = std::conditional_t<IS_WINDOWS, void*, int>;

// What stands for no descriptor (-1) or handle (null).
template <typename End> constexpr End no_end() {
    if constexpr (std::is_pointer_v<End>) {
        return nullptr;
    } else {
        return -1;
    }
}
inline constexpr NativeEnd NO_END = no_end<NativeEnd>();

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
