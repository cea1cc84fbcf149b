#pragma once

#include "posix/unique_fd.h"
#include "store/destination_lock.h"

#include <filesystem>

namespace platform {

// A destination folder held for a whole backup: made if missing, locked against every other run
// (a backup, a verification, a removal of old backups) and opened once, so that the copy, its
// records, the history line, the retention and the verification after it all work in the same
// folder under one lock. Released when the object goes.
class BackupStore {
public:
    // Throws BackupError when the folder is missing and `missing` refuses it, cannot be made or
    // opened, or another run holds it.
    explicit BackupStore(const std::filesystem::path& folder,
                         DestinationLock::Missing missing = DestinationLock::Missing::Make);

    const std::filesystem::path& Path() const { return path_; }
    // The open destination folder and its open records folder.
    int Folder() const { return folder_.get(); }
    int Records() const { return records_.get(); }

private:
    std::filesystem::path path_;
    DestinationLock lock_;
    UniqueFd folder_;
    UniqueFd records_;
};

} // namespace platform
