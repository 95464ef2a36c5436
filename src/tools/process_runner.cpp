#include "tools/process_runner.h"

#include <exception>
#include <new>

namespace brenvik {

void append_chunk(std::string& collected, std::string_view chunk) {
    collected.append(chunk);
}

std::string current_exception_text() noexcept {
    // Short enough to need no allocation, which may be what just failed.
    constexpr const char* unknown = "Unknown failure";
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& failure) {
        try {
            const std::string text = failure.what();
            return text.empty() ? unknown : text;
        } catch (...) {
            return unknown;
        }
    } catch (...) {
        return unknown;
    }
}

} // namespace brenvik
