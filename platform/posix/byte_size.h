#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A size as operators read it: "512 bytes", "1,5 KB", "12,3 MB", "2,0 GB" (powers of 1024).
std::string FormatBytes(std::uint64_t bytes);

} // namespace platform
