#pragma once

#include "posix/unique_fd.h"
#include "store/backup_error.h"
#include "store/backup_store.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace platform {

// What reading a backup back found against its checksum list. Paths are relative to the backup.
struct VerificationResult {
    std::vector<std::string> missing;   // listed, not in the backup
    std::vector<std::string> extra;     // in the backup, not listed
    std::vector<std::string> changed;   // their bytes no longer give the listed checksum
    std::vector<PathReason> unreadable; // with the system's reason
    bool cancelled = false;
    std::uint64_t backup_id = 0; // the folder read: its inode number
    // Why the damaged files could not be noted for the next backup (Portuguese); empty when they
    // were, or there were none.
    std::string defects_not_noted;

    bool Clean() const {
        return missing.empty() && extra.empty() && changed.empty() && unreadable.empty() && !cancelled;
    }
};

struct VerificationProgress {
    std::atomic<std::uint64_t> files_total{0};
    std::atomic<std::uint64_t> files_done{0};
    std::atomic<std::uint64_t> bytes_done{0};
};

// Reads every file of the backup `name` of the open destination from the disk — each file's
// cached pages are dropped first, so a failing disk cannot hide behind the cache — and compares
// it with the backup's checksum list in the program's records. Throws BackupError when the backup
// or its list is not there.
VerificationResult VerifyBackup(const BackupStore& store, const std::string& name,
                                VerificationProgress& progress, const std::atomic<bool>& cancel);

// The same for a backup of a destination folder, holding the destination (a backup being made or
// old backups being removed there would change what is read): also BackupError when another run
// holds it.
VerificationResult VerifyBackup(const std::filesystem::path& destination_folder, const std::string& name,
                                VerificationProgress& progress, const std::atomic<bool>& cancel);

// The checksum list of the backup `name`, read below the open records folder: each file's path
// relative to the backup → its checksum in hexadecimal. Throws BackupError when it cannot be read.
std::map<std::string, std::string> ListedChecksums(const BackupStore& store, const std::string& name);

// The files the checksum list of the backup `name` holds, by their paths relative to it. Throws
// BackupError when the list cannot be read.
std::vector<std::string> ListedFiles(const BackupStore& store, const std::string& name);

// Opens the file `relative` of the backup `name` for reading, once its bytes, read from the disk,
// give the checksum its list holds; the descriptor stands at the file's start. Throws BackupError
// when they do not, or the file is not listed or cannot be read.
UniqueFd OpenVerifiedFile(const BackupStore& store, const std::string& name, const std::string& relative);

} // namespace platform
