#pragma once

#include "copy/backup_addition.h"
#include "copy/copy_job.h"

namespace platform {

// Refuses, before anything is made, a data folder that holds an entry named as the addition's
// folder: one would hide the other in the backup. Throws BackupError.
void RefuseAdditionClash(const CopyJob& job, const BackupAddition& addition);

// Writes the addition into the staging folder, its bytes hashed as they pass and recorded in the
// staging folder's checksum list; the progress counts them in `bytes_added`. Returns false when
// cancelled: the producer is ended at once and what was written stays. Throws std::system_error
// for a failure of the destination, BackupError for one of the producer; what was written of a
// failed addition is removed.
bool WriteAddition(CopyJob& job, BackupAddition& addition);

} // namespace platform
