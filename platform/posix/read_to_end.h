#pragma once

#include "posix/system_reason.h"

#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace platform {

// Reads the open file from where it stands to its end, a buffer at a time, handing each piece to
// `take(data, length)`. Throws std::system_error.
template <typename Take> void ReadToEnd(int file, char* buffer, std::size_t size, Take&& take) {
    for (;;) {
        const ssize_t got = ::read(file, buffer, size);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            FailSystem();
        }
        if (got == 0)
            return;
        take(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace platform
