#include "posix/open_below.h"
#include "posix/system_reason.h"
#include "posix/times.h"
#include "store/backup_layout.h"
#include "store/backup_records.h"
#include "store/backup_seal.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {
namespace {

// The files below the open folder whose status changed at or after `seal`, by path from the
// backup's folder, following no link.
void CollectChanged(int folder, const std::string& relative, std::int64_t seal,
                    std::vector<std::string>& changed) {
    FolderListing listing(folder);
    while (const char* entry = listing.Next()) {
        struct stat info {};
        if (::fstatat(folder, entry, &info, AT_SYMLINK_NOFOLLOW) != 0)
            FailSystem();
        const std::string path = relative.empty() ? std::string(entry) : relative + '/' + entry;
        if (S_ISDIR(info.st_mode))
            CollectChanged(OpenFolderBelow(folder, entry).get(), path, seal, changed);
        else if (S_ISREG(info.st_mode) && Nanoseconds(info.st_ctim) >= seal)
            changed.push_back(path);
    }
}

} // namespace

void KeepSealAround(int folder, int records, const std::function<void()>& removal) {
    std::string newest;
    bool kept = false;
    try {
        newest = NewestRecordedBackup(folder, records);
        if (const auto seal = newest.empty() ? std::nullopt : BackupSeal(records, newest)) {
            std::vector<std::string> changed;
            CollectChanged(OpenFolderBelow(folder, newest).get(), {}, *seal, changed);
            RecordAltered(records, newest, changed);
            kept = true;
        }
    } catch (const std::system_error&) {
        // Unreadable: the seal is left as it is, and the next backup copies what the removal touched.
    }
    removal();
    if (!kept)
        return;
    try {
        SealBackup(records, newest);
    } catch (const std::system_error&) {
    }
}

} // namespace platform
