/*
 * Chooses which dated backups to give up and deletes them with their records. Both ways of
 * choosing start from one list, sorted newest first: KeepNewest cuts it by count and deletes at
 * once, while BackupsFreeing walks it from the old end and only reports. Deletion goes through
 * Remove, which notes the newest backup's changed copies first, holds a reseal guard while the
 * folders go, and checks trust again for each name.
 */
#include "posix/open_below.h"
#include "posix/quoted.h"
#include "posix/system_reason.h"
#include "posix/tree_removal.h"
#include "store/backup_error.h"
#include "store/backup_layout.h"
#include "store/backup_store.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {
namespace {

// The complete backups of the destination, newest first: the trusted folders named by a date.
// Nothing else is ever removed.
std::vector<std::string> CompleteBackups(const BackupStoreView& store) {
    std::vector<std::pair<int, std::string>> backups;
    FolderListing listing(store.Folder());
    while (const char* entry = listing.Next()) {
        const std::string name = entry;
        if (const auto date = BackupDate(name); date && store.Trusted(name))
            backups.emplace_back(*date, name);
    }
    // Pairs compare by date first, then by name, so the order is fixed even between equal dates.
    std::sort(backups.begin(), backups.end(), std::greater<>());
    std::vector<std::string> names;
    for (auto& backup : backups)
        names.push_back(std::move(backup.second));
    return names;
}

// The space the files of the open folder that have no other name take, following no link.
std::uint64_t UnsharedSpace(int folder) {
    // A file with two links counts for neither of its backups, so sums over several backups can
    // fall short of what removing them all frees. An entry that cannot be examined adds nothing.
    // Blocks are units of 512 bytes: 8 blocks give 4096.
    std::uint64_t space = 0;
    FolderListing listing(folder);
    while (const char* entry = listing.Next()) {
        struct stat info {};
        if (::fstatat(folder, entry, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            space += UnsharedSpace(OpenFolderBelow(folder, entry).get());
        else if (info.st_nlink == 1)
            space += static_cast<std::uint64_t>(info.st_blocks) * 512;
    }
    return space;
}

BackupError CannotRemove(const std::filesystem::path& destination_folder, const std::system_error& error) {
    return BackupError("Não foi possível apagar os backups antigos de " + Quoted(destination_folder) + ": " +
                       SystemReason(error) + ".");
}

} // namespace

void BackupStore::RemoveBackup(const std::string& name) {
    // The folder goes before its records, so an interruption between the two leaves records
    // without a folder, which RecoverSwaps clears.
    const std::atomic<bool> never{false};
    RemoveTree(Folder(), name, never);
    if (IsFolder(Records(), name))
        RemoveTree(Records(), name, never);
}

std::vector<std::string> BackupStore::KeepNewest(std::size_t keep, const std::string& protect) {
    std::vector<std::string> removed;
    if (keep == 0)
        return removed;
    try {
        const std::vector<std::string> backups = CompleteBackups(*this);
        // With five backups and a keep of 2, indexes 2 to 4 are chosen; if the protected one is
        // among them it is skipped, and three backups remain.
        for (std::size_t i = keep; i < backups.size(); ++i)
            if (backups[i] != protect)
                removed.push_back(backups[i]);
        Remove(removed);
    } catch (const std::system_error& error) {
        throw CannotRemove(Path(), error);
    }
    std::reverse(removed.begin(), removed.end());
    return removed;
}

std::vector<FreeingBackup> BackupStore::BackupsFreeing(std::uint64_t needed,
                                                       const std::string& protect) const {
    std::vector<FreeingBackup> chosen;
    try {
        std::vector<std::string> backups = CompleteBackups(*this);
        if (!backups.empty())
            backups.erase(backups.begin()); // the newest stays whatever happens to the new one
        std::uint64_t freed = 0;
        // Oldest first, stopping once enough is gathered: for 100 bytes needed and backups freeing
        // 40, 70 and 90, the first two are chosen. A need of 0 chooses none.
        for (auto name = backups.rbegin(); name != backups.rend() && freed < needed; ++name) {
            if (*name == protect)
                continue;
            const std::uint64_t frees = UnsharedSpace(OpenFolderBelow(Folder(), *name).get());
            chosen.push_back({*name, frees});
            freed += frees;
        }
        // A partial choice would cost backups without making the room needed.
        if (freed < needed)
            chosen.clear();
    } catch (const std::system_error& error) {
        throw BackupError("Não foi possível ler os backups de " + Quoted(Path()) + ": " +
                          SystemReason(error) + ".");
    }
    return chosen;
}

void BackupStore::Remove(const std::vector<std::string>& names) {
    if (names.empty())
        return;
    try {
        // The newest backup's copies shared with those removed change their status times.
        std::string newest = NewestBackup();
        std::vector<std::string> altered;
        try {
            if (!newest.empty())
                altered = ChangedSinceSeal(newest);
        } catch (const std::system_error&) {
            newest.clear(); // unreadable: its seal stays, and the next backup copies what this touched
        }
        // Built after the changed copies are listed and before the first deletion, because
        // dropping a shared link moves the status time of the copy that stays. Its destructor
        // reseals on leaving this block, even when a removal throws.
        const ResealGuard seal(*this, newest, std::move(altered));
        for (const std::string& name : names)
            if (Trusted(name))
                RemoveBackup(name);
    } catch (const std::system_error& error) {
        throw CannotRemove(Path(), error);
    }
}

} // namespace platform
