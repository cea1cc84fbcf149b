/*
 * Draws bytes from the kernel's random generator and spells 16 of them as a 32-digit lowercase
 * hexadecimal token.
 */
#include "posix/random_token.h"
#include "posix/system_reason.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sys/random.h>

namespace platform {

void RandomBytes(void* bytes, std::size_t size) {
    auto* const into = static_cast<std::uint8_t*>(bytes);
    std::size_t got = 0;
    while (got < size) {
        // May be interrupted or give fewer bytes than asked, so the loop asks for the remainder.
        const ssize_t read = ::getrandom(into + got, size - got, 0);
        if (read < 0) {
            if (errno == EINTR)
                continue;
            FailSystem();
        }
        got += static_cast<std::size_t>(read);
    }
}

std::string RandomToken() {
    std::uint8_t bytes[16];
    RandomBytes(bytes, sizeof bytes);
    std::string token;
    for (const std::uint8_t byte : bytes) {
        char pair[3];
        // The padding keeps the length fixed: 10 becomes "0a", not "a".
        std::snprintf(pair, sizeof pair, "%02x", byte);
        token += pair;
    }
    return token;
}

} // namespace platform
