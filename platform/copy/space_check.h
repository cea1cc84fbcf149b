#pragma once

#include "copy/copy_job.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

// The space what is still to be made takes on a disk of this block size: every file rounded up to
// whole blocks (a file with holes, its data), a block for each folder and link, a file with
// several names once where the disk keeps hard links; nothing for what is made or left out.
std::uint64_t RequiredSpace(const CopyJob& job, std::uint64_t block_size);

// Refuses the copy with SpaceShortage, before anything is copied, when the destination's disk is too
// small for it; the message names the figures and any incomplete copies taking space there. A
// disk that reports no figures is not refused: the copy stops cleanly if it fills.
void CheckSpace(CopyJob& job, bool earlier_staging_removed);

// What to tell when the destination refused to take more: out of bytes, or out of room for more
// files (the filesystem's inodes), which the free bytes that `df -h` shows do not reveal.
std::string DiskFullMessage(const std::filesystem::path& folder);

} // namespace platform
