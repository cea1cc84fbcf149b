#pragma once

#include <filesystem>

namespace platform {

// Whether the disk the folder lies on takes no writes at all (mounted read-only, a stick's
// write-protect switch): anything that would write there fails alike.
bool OnReadOnlyDisk(const std::filesystem::path& folder);

} // namespace platform
