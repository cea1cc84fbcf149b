#pragma once

#include "posix/system_reason.h"

#include <cerrno>
#include <cstddef>
#include <poll.h>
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

// Reads the open pipe to its end like ReadToEnd, asking `stopping()` at least every tenth of a
// second while it waits for bytes (a program that writes nothing for a while is not waited on
// blindly); returns false as soon as that says to stop, true at the end. Throws std::system_error.
template <typename Take, typename Stopping>
bool ReadUntilStopped(int pipe, char* buffer, std::size_t size, Take&& take, Stopping&& stopping) {
    for (;;) {
        if (stopping())
            return false;
        pollfd waiting{pipe, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, 100);
        if (ready < 0 && errno != EINTR)
            FailSystem();
        if (ready <= 0)
            continue;
        const ssize_t got = ::read(pipe, buffer, size);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            FailSystem();
        }
        if (got == 0)
            return true;
        take(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace platform
