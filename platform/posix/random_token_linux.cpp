#include "posix/random_token.h"
#include "posix/system_reason.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sys/random.h>

namespace platform {

std::string RandomToken() {
    std::uint8_t bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t read = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (read < 0) {
            if (errno == EINTR)
                continue;
            FailSystem();
        }
        got += static_cast<std::size_t>(read);
    }
    std::string token;
    for (const std::uint8_t byte : bytes) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        token += pair;
    }
    return token;
}

} // namespace platform
