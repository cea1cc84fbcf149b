#pragma once

#include "copy/copy_job.h"

#include <cstdint>

namespace platform {

// The space what is still to be made takes on a disk of this block size: every file rounded up to
// whole blocks (a file with holes, its data), a block for each folder and link, a file with
// several names once where the disk keeps hard links; nothing for what is made or left out.
std::uint64_t RequiredSpace(const CopyJob& job, std::uint64_t block_size);

// Refuses the copy with SpaceShortage, before anything is copied, when the destination's disk is too
// small for it; the message names the figures and any incomplete copies taking space there. A
// disk that reports no figures is not refused: the copy stops cleanly if it fills.
void CheckSpace(CopyJob& job, bool earlier_staging_removed);

} // namespace platform
