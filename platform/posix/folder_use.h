#pragma once

#include "posix/unique_fd.h"

#include <filesystem>
#include <optional>

namespace platform {

// Who uses a folder, told by a lock on a hidden file beside it (".<name>.em-uso"): every program
// of ours that opens the folder holds the lock shared, and a restore, which replaces the folder,
// takes it alone. The program's processes cannot see one another's open files (they make
// themselves non-dumpable, which closes /proc/<pid>/fd to others): the lock answers for them.
class FolderUse {
public:
    // Shares the use of `folder` while the object lives. Where the lock cannot be made (a folder
    // beside which this account may not write) there is nothing to share: never throws.
    static FolderUse Shared(const std::filesystem::path& folder);
    // The use of `folder` alone, or nothing when another program of ours uses it.
    static std::optional<FolderUse> Alone(const std::filesystem::path& folder);

private:
    explicit FolderUse(UniqueFd lock) : lock_(std::move(lock)) {}
    UniqueFd lock_;
};

} // namespace platform
