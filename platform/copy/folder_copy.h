#pragma once

#include "copy/backup_addition.h"
#include "copy/copy_types.h"
#include "posix/file_operations.h"
#include "posix/unique_fd.h"
#include "store/backup_layout.h"
#include "store/backup_store.h"

#include <atomic>
#include <filesystem>

namespace platform {

// Copies the data folder, with everything below it, into the backup `name` of the open
// destination. The copy is built in a fresh staging folder beside it ("<name>.incompleto"; one an
// earlier run left is removed first); once every entry is copied and on the disk, it takes the
// backup's name, swapping out a backup already there. A copy that was cancelled or is missing
// something stays in the staging folder and never touches the backup.
//
// File contents, permission bits, times, files with several names and, for the superuser, owners
// are kept; links are copied as links; holes in files stay holes. What the destination's disk
// cannot hold (names it refuses, names that differ only in case where it ignores case, links) is
// listed, and the copy is then incomplete. A file that cannot be read is asked about (retry, skip
// or cancel); a full, read-only, vanished or failing destination, too little free space, a
// destination inside the source or anything unforeseen on the copy's threads stop the copy with
// BackupError. `cancel` may be set at any time from another thread; a Cancel answer sets it too.
// `source` is the data folder as OpenSourceFor opened it. With an `addition`, the backup holds it
// too, written before the data folder's files; its failure stops the copy with BackupError.
CopyResult CopyFolder(const std::filesystem::path& source_path, UniqueFd source, BackupStore& store,
                      const std::string& name, FileOperations& files, CopyQuestions& questions,
                      CopyProgress& progress, std::atomic<bool>& cancel, BackupAddition* addition = nullptr);

// Opens the data folder for a copy to `place`, before anything is made there: BackupError when it
// cannot be read or the place lies inside it.
UniqueFd OpenSourceFor(const std::filesystem::path& source, const BackupPlace& place);

// The same in one call, holding the destination (and its lock) for the copy only: the backup
// folder `destination`, made with any missing parent.
CopyResult CopyFolder(const std::filesystem::path& source, const std::filesystem::path& destination,
                      FileOperations& files, CopyQuestions& questions, CopyProgress& progress,
                      std::atomic<bool>& cancel);

} // namespace platform
