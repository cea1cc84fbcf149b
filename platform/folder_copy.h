#pragma once

#include "copy_types.h"
#include "file_operations.h"

#include <atomic>
#include <filesystem>

namespace platform {

// Copies the source folder, with everything below it, to the destination folder, making it and
// any missing parent. The copy goes first to a staging folder beside the destination
// ("<destination>.incompleto", reused if an earlier copy left one); once every file is copied
// and on the disk, it takes the destination's name, or, if the destination exists, its files
// replace the destination's one by one. A copy that was cancelled or skipped files stays in the
// staging folder and never touches the destination.
//
// File contents, permission bits and times are kept, folders' times after their contents;
// links are copied as links; holes in files stay holes. A file that cannot be copied is asked
// about (retry, skip or cancel); a full or vanished destination, too little free space or a
// destination inside the source stop the copy with CopyError. `cancel` may be set at any time
// from another thread; a Cancel answer sets it too.
CopyResult CopyFolder(const std::filesystem::path& source, const std::filesystem::path& destination,
                      FileOperations& files, CopyQuestions& questions, CopyProgress& progress,
                      std::atomic<bool>& cancel);

// The staging folder of a destination.
std::filesystem::path StagingFolder(const std::filesystem::path& destination);

} // namespace platform
