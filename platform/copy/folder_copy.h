#pragma once

#include "copy/copy_types.h"
#include "posix/file_operations.h"

#include <atomic>
#include <filesystem>

namespace platform {

// Copies the source folder, with everything below it, to the destination folder, making it and
// any missing parent. One copy at a time per destination's folder: another is refused at once.
// The copy is built in a fresh staging folder beside the destination ("<destination>.incompleto";
// one an earlier run left is removed first); once every entry is copied and on the disk, it takes
// the destination's name, or, if the destination exists, its entries replace the destination's
// one by one. A copy that was cancelled or is missing something stays in the staging folder and
// never touches the destination.
//
// File contents, permission bits, times, files with several names and, for the superuser, owners
// are kept; links are copied as links; holes in files stay holes. What the destination's disk
// cannot hold (names it refuses, names that differ only in case where it ignores case, links) is
// listed, and the copy is then incomplete. A file that cannot be read is asked about (retry, skip
// or cancel); a full, read-only, vanished or failing destination, too little free space or a
// destination inside the source stop the copy with BackupError. `cancel` may be set at any time
// from another thread; a Cancel answer sets it too.
CopyResult CopyFolder(const std::filesystem::path& source, const std::filesystem::path& destination,
                      FileOperations& files, CopyQuestions& questions, CopyProgress& progress,
                      std::atomic<bool>& cancel);

// The staging folder of a destination.
std::filesystem::path StagingFolder(const std::filesystem::path& destination);

} // namespace platform
