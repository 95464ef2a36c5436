#include "process/output_lock.h"

#include <cstdint>

namespace brenvik {

std::optional<NativeEnd> OutputLock::end() const {
    if (!end_.valid()) {
        return std::nullopt;
    }
    return end_.get();
}

// Two 64-bit FNV-1a hashes with different offsets: keys are paths of any length, and two
// paths that share a name would only refuse each other.
std::string output_lock_name(const std::string& key) {
    std::string name = "brenvik-output-";
    for (const std::uint64_t offset : {0xcbf29ce484222325ULL, 0x84222325cbf29ce4ULL}) {
        std::uint64_t hash = offset;
        for (const char c : key) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        }
        constexpr char DIGITS[] = "0123456789abcdef";
        for (int shift = 60; shift >= 0; shift -= 4) {
            name += DIGITS[(hash >> shift) & 0xF];
        }
    }
    return name;
}

} // namespace brenvik
