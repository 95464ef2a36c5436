#include "base/standard_streams.h"

#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace brenvik {

void open_standard_streams() {
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free number, which is this one, as those below it are open by now.
        // Without a null device there is nothing better to put there.
        const int null_device = open("/dev/null", O_RDWR);
        if (null_device >= 0 && null_device != stream) {
            dup2(null_device, stream);
            close(null_device);
        }
    }
}

} // namespace brenvik
