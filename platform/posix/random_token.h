#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Fills `bytes` from the system's random source. Throws std::system_error.
void RandomBytes(void* bytes, std::size_t size);

// 128 bits from the system's random source, in hexadecimal: a name for one thing (a backup, a
// restore's copy) that no other will take, and that survives a disk's remount where inode numbers
// do not. Throws std::system_error.
std::string RandomToken();

} // namespace platform
