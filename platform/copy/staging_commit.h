#pragma once

#include "copy/copy_job.h"

namespace platform {

// Gives the finished staging folder its owners, modes and times, writes it and its records to the
// disk and puts them in place under the dated name, swapping out a backup already there. Returns
// false when cancelled while the disk was still writing: the staging folder stays as it is.
// Throws BackupError.
bool CommitStaging(CopyJob& job);

} // namespace platform
