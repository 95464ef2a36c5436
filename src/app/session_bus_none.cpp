/*
 * Starts no thread: the jthread returned is empty and not joinable.
 */
#include "app/session_bus.h"

namespace brenvik {

std::jthread connect_session_bus_beside() {
    return {};
}

} // namespace brenvik
