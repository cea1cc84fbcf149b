#include "posix/open_below.h"
#include "posix/system_reason.h"
#include "store/backup_layout.h"
#include "store/backup_store.h"

#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::optional<std::uint64_t> Inode(int parent, const std::string& name) {
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_ino);
}

void Durable(int folder) {
    if (::fsync(folder) != 0)
        FailSystem();
}

void Rename(FileOperations& files, int folder, const std::string& from, const std::string& to) {
    files.Rename(folder, from, folder, to);
    Durable(folder);
}

bool Refused(const std::system_error& error) {
    const int code = error.code().value();
    return code == EACCES || code == EPERM;
}

// Records take the place of those under the name. Those of another account, which this one may not
// remove, go with the earlier backup they describe, to `earlier` (where its folder went).
void MoveRecords(FileOperations& files, int records, const std::string& from, const std::string& to,
                 const std::string& earlier = {}) {
    if (IsFolder(records, to)) {
        try {
            files.RemoveFolder(records, to);
        } catch (const std::system_error& error) {
            if (!Refused(error) || earlier.empty())
                throw;
            if (earlier == from && files.Exchange(records, from, to)) {
                Durable(records);
                return;
            }
            Rename(files, records, to, earlier);
        }
    }
    Rename(files, records, from, to);
}

std::string WithoutSuffix(const std::string& name, const std::string& suffix) {
    return name.size() > suffix.size() && name.ends_with(suffix) ? name.substr(0, name.size() - suffix.size())
                                                                 : name;
}

// The backups something may be amiss with: those set aside, and those with records.
std::set<std::string> BackupsToLookAt(int folder, int records) {
    std::set<std::string> names;
    const std::string aside = AsideName(""), staging = StagingName("");
    for (const int listed : {folder, records}) {
        FolderListing listing(listed);
        while (const char* entry = listing.Next()) {
            const std::string name = entry;
            if (IsFolder(listed, name) && (listed == records || name.ends_with(aside)))
                names.insert(WithoutSuffix(WithoutSuffix(name, aside), staging));
        }
    }
    return names;
}

void Recover(FileOperations& files, int folder, int records, const std::string& name,
             const std::optional<std::uint64_t>& staging_recorded) {
    const std::string aside = AsideName(name), staging = StagingName(name);
    if (IsFolder(folder, aside)) {
        // A swap by renaming aside was under way.
        if (!IsFolder(folder, name)) {
            Rename(files, folder, aside, name); // the new backup had not taken the name
        } else {
            if (IsFolder(records, staging) && !IsFolder(folder, staging))
                MoveRecords(files, records, staging, name);
            files.RemoveFolder(folder, aside);
        }
    } else if (IsFolder(folder, name) && IsFolder(records, staging)) {
        // The new backup took the name, by a rename or an exchange, before its records did.
        const bool first_of_day = !IsFolder(folder, staging) && !IsFolder(records, name);
        const bool exchanged = IsFolder(folder, staging) && staging_recorded == Inode(folder, name);
        if (first_of_day || exchanged)
            MoveRecords(files, records, staging, name);
        if (exchanged)
            files.RemoveFolder(folder, staging); // the earlier backup
    }
    for (const std::string& described : {name, staging, aside}) {
        if (!IsFolder(records, described) || IsFolder(folder, described))
            continue;
        try {
            files.RemoveFolder(records, described);
        } catch (const std::system_error& error) {
            if (!Refused(error))
                throw;
            // Another account's: they describe nothing that could be taken for a backup.
        }
    }
}

} // namespace

std::string BackupStore::SwapIntoPlace(FileOperations& files, const std::string& name) {
    const int folder = Folder(), records = Records();
    const std::string aside = AsideName(name), staging = StagingName(name);
    std::string earlier; // where the earlier backup is once the new one has the name
    if (!IsFolder(folder, name)) {
        if (IsFolder(records, name))
            files.RemoveFolder(records, name); // records of a folder no longer there
        Rename(files, folder, staging, name);
    } else if (files.Exchange(folder, staging, name)) {
        Durable(folder);
        earlier = staging;
    } else {
        Rename(files, folder, name, aside);
        Rename(files, folder, staging, name);
        earlier = aside;
    }
    MoveRecords(files, records, staging, name, earlier);
    return earlier;
}

void BackupStore::SetRecordsAside(FileOperations& files, const std::string& name, const std::string& aside) {
    if (!IsFolder(Records(), name))
        return;
    try {
        files.RemoveFolder(Records(), name);
    } catch (const std::system_error& error) {
        if (!Refused(error))
            throw;
        Rename(files, Records(), name, aside);
    }
}

void BackupStore::RecoverSwaps(FileOperations& files) {
    for (const std::string& name : BackupsToLookAt(Folder(), Records()))
        Recover(files, Folder(), Records(), name, RecordedFolder(StagingName(name)));
}

} // namespace platform
