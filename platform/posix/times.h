#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// Times as nanoseconds since 1970, the way the plan and the records keep them.
inline std::int64_t Nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}
inline timespec Timespec(std::int64_t nanoseconds) {
    const std::int64_t seconds =
        nanoseconds >= 0 ? nanoseconds / 1000000000 : (nanoseconds + 1) / 1000000000 - 1;
    return {static_cast<time_t>(seconds), static_cast<long>(nanoseconds - seconds * 1000000000)};
}

} // namespace platform
