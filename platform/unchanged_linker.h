#pragma once

#include "copy_job.h"

namespace platform {

// Where the destination keeps hard links and an earlier backup has records, makes each file of
// the data folder whose facts all equal those recorded, and whose copy in the earlier backup
// still has the recorded size and time, a link to that copy, recorded with its checksum. The
// rest is left to copy.
void LinkUnchanged(CopyJob& job);

} // namespace platform
