#pragma once

#include "copy/copy_job.h"

namespace platform {

// Where the destination keeps hard links, makes each file the scan found unchanged since the
// earlier backup a link to its copy there, if that copy still has the recorded size and time.
// The rest is left to copy.
void LinkUnchanged(CopyJob& job);

// Records the linked files with the lines the earlier backup recorded for them, read once and in
// order. Throws std::system_error.
void RecordLinked(CopyJob& job);

} // namespace platform
