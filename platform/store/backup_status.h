#pragma once

#include "store/backup_journal.h"

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Where a destination stands, as its folders and its history tell.
struct BackupStatus {
    bool folder_missing = false;
    // Where the backup disk the destination lives on should be mounted and is not: the folder
    // there is the system disk's, and nothing in it is a backup of that disk. Empty when it is.
    std::string absent_disk;
    std::string unreadable;           // why the folder cannot be read (Portuguese); empty when it can
    bool same_disk_as_data = false;   // a fault of one disk would take the data and the backups
    std::string newest;               // the newest complete backup's name; empty when there is none
    std::uint64_t newest_id = 0;      // its folder's inode number
    std::int64_t newest_finished = 0; // when its checksum list was written, in seconds since 1970
    // The history's line of the newest backup, the history's last backup attempt (of any outcome),
    // and the last verification of the newest backup.
    std::optional<JournalEntry> newest_entry;
    std::optional<JournalEntry> last_attempt;
    std::optional<JournalEntry> last_verification;
    // The last sending to the off-site copy (of any outcome), and the last one that completed.
    std::optional<JournalEntry> last_offsite;
    std::optional<JournalEntry> last_offsite_sent;
    // The last restore test, of whichever backup.
    std::optional<JournalEntry> last_restore_test;
};

} // namespace platform
