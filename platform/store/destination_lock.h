#pragma once

#include "posix/unique_fd.h"

#include <filesystem>

namespace platform {

// One backup at a time per destination folder: an exclusive lock on a file of the records folder
// there, held while the object lives. The system releases it when its process ends, however it
// ends, so a run that died never blocks the next.
class DestinationLock {
public:
    // What to do when the destination folder itself is missing: make it (and its parents), or
    // refuse, since a missing folder may be a backup disk that is not plugged in.
    enum class Missing { Make, Refuse };

    // Makes the folder as `missing` says and its records folder as needed and takes the lock, or
    // throws BackupError naming who holds it (program, process, computer and since when).
    explicit DestinationLock(const std::filesystem::path& destination_folder,
                             Missing missing = Missing::Make);

private:
    UniqueFd file_;
};

} // namespace platform
