#pragma once

#include "copy/copy_job.h"

namespace platform {

// Copies the plan's files on several threads, contents, mode, times and, where kept, owner;
// then makes the further names of files with several names as links to the copy (copies where
// the disk makes no links).
void CopyFiles(CopyJob& job);

} // namespace platform
