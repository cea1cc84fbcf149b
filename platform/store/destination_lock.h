#pragma once

#include "posix/unique_fd.h"

#include <filesystem>

namespace platform {

// One run at a time per destination folder: an exclusive lock on the file "trava" of its open
// records folder, held while the object lives. The system releases it when its process ends,
// however it ends, so a run that died never blocks the next.
class DestinationLock {
public:
    // Takes the lock, or throws DestinationBusy naming who holds it (program, process, computer
    // and since when), BackupError when the lock file cannot be opened. `destination_folder`
    // names the destination in messages. The lock file opens for the destination's group, or,
    // in a destination `reserved` to one account, for that account alone: no one else can hold it.
    DestinationLock(int records, const std::filesystem::path& destination_folder, bool reserved);

private:
    UniqueFd file_;
};

} // namespace platform
