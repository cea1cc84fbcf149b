#pragma once

#include "store/backup_store.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Keeps the newest `keep` complete backups (folders named by a backup date) of the open destination
// and removes the older ones, each with its records; `keep` 0 keeps everything. Never the
// backup `protect` (the one just made), never a staging or aside folder, never a folder whose name
// is not a backup date, nothing outside the destination. Returns the names removed, oldest first.
// Throws BackupError.
std::vector<std::string> KeepNewestBackups(const BackupStore& store, std::size_t keep,
                                           const std::string& protect);

// The oldest complete backups whose removal would free at least `needed` bytes, oldest first,
// with what each frees alone (its files that no other backup shares); never the newest complete
// backup nor `protect`. Empty when removing all the others would not free enough. Throws
// BackupError when the destination cannot be read.
struct FreeingBackup {
    std::string name;
    std::uint64_t frees = 0;
};
std::vector<FreeingBackup> BackupsFreeing(const BackupStore& store, std::uint64_t needed,
                                          const std::string& protect);

// Removes these complete backups of the destination, each with its records. Throws BackupError.
void RemoveBackups(const BackupStore& store, const std::vector<std::string>& names);

} // namespace platform
