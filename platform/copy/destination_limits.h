#pragma once

#include "copy/copy_job.h"

namespace platform {

// Leaves out, listing them, what the destination's disk cannot hold: names with characters it
// refuses, names of one folder that differ only in case where it ignores case, links where it
// keeps none; everything inside a folder left out goes with it. Where the disk has no hard
// links, further names of a file become copies of it. Sets every entry's first state.
void ApplyDestinationLimits(CopyJob& job);

} // namespace platform
