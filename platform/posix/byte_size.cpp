/*
 * Turns a byte count into short text, whole bytes below 1000 and one decimal with a comma from
 * there up.
 */
#include "posix/byte_size.h"

#include <cstdio>

namespace platform {

std::string FormatBytes(std::uint64_t bytes) {
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1000)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    // 1000 to 1023 bytes already read as KB: 1000 / 1024 is 0.977, printed as 1,0 KB.
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // Never four digits before the comma: 1020 MB reads as 1,0 GB.
    while (value >= 999.95 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f %s", value, units[unit]);
    for (char& letter : text)
        if (letter == '.')
            letter = ',';
    return text;
}

} // namespace platform
