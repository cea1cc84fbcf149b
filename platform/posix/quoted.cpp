/*
 * Builds the quoted text byte by byte, escaping only control bytes.
 */
#include "posix/quoted.h"

#include <cstdio>

namespace platform {

std::string Quoted(std::string_view text) {
    std::string quoted = "«";
    for (const char character : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up pass unchanged.
        const auto byte = static_cast<unsigned char>(character);
        if (byte >= 0x20 && byte != 0x7f) {
            quoted += character;
            continue;
        }
        char escaped[5];
        // A line end becomes \x0a: four characters and the closing null fill the array.
        std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        quoted += escaped;
    }
    return quoted + "»";
}

} // namespace platform
