#pragma once

#include "posix/file_operations.h"

#include <filesystem>
#include <string>

namespace platform {

// Puts the finished staging folder of the backup `name` and its records in place, in the open
// destination folder and its open records folder; a backup already under the name is moved out
// of the way, and the name it then has is returned (empty if there was none) for the caller to
// remove. Where
// the filesystem swaps two folders in one step, the new backup takes the name in that step, so
// that after a crash at any instant the name holds the earlier complete backup or the new one.
// Elsewhere (FAT, exFAT, network shares) the earlier backup is renamed aside first, and a crash
// in that instant leaves it under "<name>.anterior" until RecoverSwaps puts it back. Each step is
// on the disk before the next. Throws std::system_error.
std::string SwapIntoPlace(FileOperations& files, int folder, int records, const std::string& name);

// Completes or undoes the swaps an interrupted run left in the open destination folder, so that
// each backup's name holds one complete backup and the records that describe it, and removes
// records that describe no folder. Throws std::system_error.
void RecoverSwaps(FileOperations& files, int folder, int records);

// The same for a destination folder, at start-up: under its lock, and only when the folder holds
// records. Throws BackupError, also when another run holds the lock (that run recovers them).
void RecoverBackups(const std::filesystem::path& destination_folder);

} // namespace platform
