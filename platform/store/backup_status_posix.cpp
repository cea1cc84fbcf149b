#include "posix/same_disk.h"
#include "posix/system_reason.h"
#include "store/backup_store.h"
#include "store/disk_memory.h"
#include "store/records_format.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {
namespace {

// A line of the newest backup: of its very folder, not of another backup the same day under the
// name; a line older than the folders' identities goes by the name.
bool OfBackup(const JournalEntry& entry, const BackupStatus& status) {
    if (entry.backup_id != 0)
        return entry.backup_id == status.newest_id;
    return std::filesystem::path(entry.folder).filename() == status.newest;
}

void ReadHistory(const JournalReading& history, BackupStatus& status) {
    for (const JournalEntry& entry : history.entries) {
        switch (entry.Kind()) {
        case JournalKind::OffsiteSending:
            status.last_offsite = entry;
            if (entry.outcome == JournalOutcome::OffsiteSent)
                status.last_offsite_sent = entry;
            continue;
        case JournalKind::RestoreTest:
            status.last_restore_test = entry;
            continue;
        case JournalKind::Restore:
        case JournalKind::OffsiteUpkeep:
        case JournalKind::Notice:
            continue; // it says nothing of the backups themselves
        case JournalKind::Backup:
            status.last_attempt = entry;
            // A verification tells of the backup made before it, never of one made after it
            // (another backup the same day, even in a folder that took the same number).
            if (entry.outcome == JournalOutcome::Complete && !status.newest.empty() &&
                OfBackup(entry, status)) {
                status.newest_entry = entry;
                status.last_verification.reset();
            }
            continue;
        case JournalKind::Verification:
            if (!status.newest.empty() && OfBackup(entry, status))
                status.last_verification = entry;
            continue;
        }
    }
}

} // namespace

std::uint64_t BackupStoreView::BackupId(const std::string& name) const {
    struct stat folder {};
    if (Folder() < 0 || ::fstatat(Folder(), name.c_str(), &folder, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(folder.st_mode))
        return 0;
    // The identity its records keep; a backup made before they kept one goes by its folder's inode.
    try {
        if (const auto kept = RecordedNumber(OpenRecordsOf(name).get(), kBackupIdentity, true))
            return *kept;
    } catch (const std::system_error&) {
    }
    return static_cast<std::uint64_t>(folder.st_ino);
}

BackupStatus BackupStoreView::Status(const std::filesystem::path& data) const {
    BackupStatus status;
    if (const auto point = DiskMemory().AbsentDisk(Path())) {
        status.absent_disk = point->string();
        return status;
    }
    status.same_disk_as_data = !data.empty() && OnSameDisk(Path(), data);
    status.folder_missing = Missing();
    status.unreadable = Unreadable();
    if (!HasRecords())
        return status; // never backed up here (or nothing to read): no records, no history
    try {
        status.newest = NewestBackup();
    } catch (const std::system_error& error) {
        status.unreadable = SystemReason(error);
        return status;
    }
    status.newest_id = status.newest.empty() ? 0 : BackupId(status.newest);
    struct stat list {};
    if (!status.newest.empty() &&
        ::fstatat(Records(), (status.newest + '/' + kChecksumList).c_str(), &list, AT_SYMLINK_NOFOLLOW) ==
            0 &&
        S_ISREG(list.st_mode))
        status.newest_finished = list.st_mtim.tv_sec;
    try {
        ReadHistory(ReadJournal(), status);
    } catch (const std::system_error&) {
        // A history that cannot be read leaves only the folders to tell.
    }
    // Any member of the group can add a line to the history: the newest backup's own records say
    // whether it was verified, where they keep it.
    if (!status.newest.empty() && KeepsOwnVerification(status.newest))
        status.last_verification = RecordedVerification(status.newest);
    return status;
}

} // namespace platform
