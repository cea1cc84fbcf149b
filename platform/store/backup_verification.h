#pragma once

#include "store/backup_error.h"

#include <atomic>
#include <cstdint>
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
    std::uint64_t backup_id = 0; // the backup read: its identity (BackupStoreView::BackupId)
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
    std::atomic<std::uint64_t> bytes_total{0}; // the backup's size, as its history line has it; 0 unknown
};

} // namespace platform
