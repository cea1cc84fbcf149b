#pragma once

#include <filesystem>

namespace platform {

// Whether two folders lie on one disk, so that a fault of that disk takes both: one filesystem,
// or partitions and volumes of one physical disk. A folder not made yet counts by the nearest
// folder above it that exists; a folder that cannot be looked at counts as on a disk of its own.
bool OnSameDisk(const std::filesystem::path& one, const std::filesystem::path& other);

// Whether the folder is where a filesystem of its own is mounted: it cannot be renamed into
// another folder's place, nor another folder into its own.
bool IsMountPoint(const std::filesystem::path& folder);

} // namespace platform
