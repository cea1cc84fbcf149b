#include "posix/open_below.h"
#include "posix/same_disk.h"
#include "posix/system_reason.h"
#include "store/backup_layout.h"
#include "store/backup_status.h"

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

void ReadHistory(const std::filesystem::path& destination_folder, BackupStatus& status) {
    JournalReading history;
    try {
        history = ReadJournal(destination_folder);
    } catch (const std::system_error&) {
        return;
    }
    for (const JournalEntry& entry : history.entries) {
        if (IsOffsiteSending(entry)) {
            status.last_offsite = entry;
            if (entry.outcome == kOffsiteSent)
                status.last_offsite_sent = entry;
        }
        if (IsRestore(entry) || IsOffsite(entry))
            continue; // it says nothing of the backups themselves
        if (!IsVerification(entry))
            status.last_attempt = entry;
        if (status.newest.empty() || !OfBackup(entry, status))
            continue;
        if (IsVerification(entry)) {
            status.last_verification = entry;
        } else if (entry.outcome == "completo") {
            // A verification tells of the backup made before it, never of one made after it
            // (another backup the same day, even in a folder that took the same number).
            status.newest_entry = entry;
            status.last_verification.reset();
        }
    }
}

} // namespace

BackupStatus ReadBackupStatus(const std::filesystem::path& destination_folder,
                              const std::filesystem::path& data) {
    BackupStatus status;
    status.same_disk_as_data = !data.empty() && OnSameDisk(destination_folder, data);
    try {
        const UniqueFd folder = OpenFolderBelow(AT_FDCWD, destination_folder.string());
        UniqueFd records;
        try {
            records = OpenFolderBelow(folder.get(), kRecordsFolderName);
        } catch (const std::system_error&) {
            return status; // never backed up here: no records, no history
        }
        status.newest = NewestRecordedBackup(folder.get(), records.get());
        struct stat newest {};
        if (!status.newest.empty() &&
            ::fstatat(folder.get(), status.newest.c_str(), &newest, AT_SYMLINK_NOFOLLOW) == 0)
            status.newest_id = newest.st_ino;
        struct stat list {};
        if (!status.newest.empty() &&
            ::fstatat(records.get(), (status.newest + "/SHA256SUMS").c_str(), &list, AT_SYMLINK_NOFOLLOW) ==
                0 &&
            S_ISREG(list.st_mode))
            status.newest_finished = list.st_mtim.tv_sec;
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::no_such_file_or_directory)
            status.folder_missing = true;
        else
            status.unreadable = SystemReason(error);
        return status;
    }
    ReadHistory(destination_folder, status);
    return status;
}

} // namespace platform
