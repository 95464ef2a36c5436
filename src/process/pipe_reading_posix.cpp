#include "process/pipe_reading_posix.h"

#include "process/deadline.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <poll.h>
#include <unistd.h>

namespace brenvik {

int read_ready_ends(std::span<ReadEnd* const> ends,
                    std::chrono::steady_clock::time_point deadline) {
    std::array<pollfd, 4> watched{};
    std::array<ReadEnd*, 4> owners{};
    std::size_t count = 0;
    for (ReadEnd* end : ends) {
        if (end->open && count < watched.size()) {
            watched[count] = {end->fd, POLLIN, 0};
            owners[count++] = end;
        }
    }
    const auto left = time_left(deadline);
    if (left.count() == 0) {
        return ETIMEDOUT;
    }
    const int wait_ms =
        static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX));
    const int ready = poll(watched.data(), count, wait_ms);
    if (ready < 0) {
        return errno == EINTR ? 0 : errno;
    }
    if (ready == 0) {
        return time_left(deadline).count() == 0 ? ETIMEDOUT : 0;
    }
    std::array<char, 65536> buffer;
    for (std::size_t k = 0; k < count; ++k) {
        if (watched[k].revents == 0) {
            continue;
        }
        ReadEnd& end = *owners[k];
        const ssize_t got = read(end.fd, buffer.data(), buffer.size());
        if (got > 0) {
            if (end.take) {
                end.take({buffer.data(), static_cast<std::size_t>(got)});
            }
        } else if (got == 0) {
            end.open = false;
            end.at_end = true;
        } else if (errno != EINTR && errno != EAGAIN) {
            end.open = false;
            return errno;
        }
    }
    return 0;
}

} // namespace brenvik
