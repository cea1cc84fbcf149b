#pragma once

#include "copy_job.h"

namespace platform {

// Gives the finished staging folder its owners, modes and times, writes it to the disk and gives
// it the dated name: renamed into place or, when the day has a backup already, its entries moved
// over that backup's. Returns false when cancelled while the disk was still writing: the staging
// folder stays as it is. Throws CopyError.
bool CommitStaging(CopyJob& job);

} // namespace platform
