/*
 * Deletes old backups from a destination: it lists the dated folders, sorts them newest first and
 * removes those past the first `keep`, together with their records. Listing and removal happen
 * under one lock, and a system error on the way becomes a CopyError for the operator.
 */
#include "backup_layout.h"
#include "backup_retention.h"
#include "copy_types.h"
#include "destination_lock.h"
#include "open_below.h"
#include "system_reason.h"
#include "tree_removal.h"

#include <algorithm>
#include <fcntl.h>

namespace platform {

std::vector<std::string> KeepNewestBackups(const std::filesystem::path& destination_folder, std::size_t keep,
                                           const std::string& protect) {
    std::vector<std::string> removed;
    if (keep == 0)
        return removed;
    const DestinationLock lock(destination_folder);
    try {
        const UniqueFd folder = OpenFolderBelow(AT_FDCWD, destination_folder.string());
        const UniqueFd records = OpenFolderBelow(folder.get(), kRecordsFolderName);
        std::vector<std::pair<int, std::string>> backups;
        FolderListing listing(folder.get());
        while (const char* entry = listing.Next()) {
            const std::string name = entry;
            if (const auto date = BackupDate(name); date && IsFolder(folder.get(), name))
                backups.emplace_back(*date, name);
        }
        // Pairs compare by date and then by name, both descending.
        std::sort(backups.begin(), backups.end(), std::greater<>());
        const std::atomic<bool> never{false};
        // With five backups and keep 2, positions 2, 3 and 4 are candidates; with two or fewer the
        // loop does not run.
        for (std::size_t i = keep; i < backups.size(); ++i) {
            const std::string& name = backups[i].second;
            // A protected backup in this range is skipped without another taking its place, so one
            // more than `keep` remains.
            if (name == protect)
                continue;
            // The backup goes before its records, so a failure in between leaves records without a
            // backup rather than the reverse.
            RemoveTree(folder.get(), name, never);
            if (IsFolder(records.get(), name))
                RemoveTree(records.get(), name, never);
            removed.push_back(name);
        }
    } catch (const std::system_error& error) {
        throw CopyError("Não foi possível apagar os backups antigos de " + Quoted(destination_folder) + ": " +
                        SystemReason(error) + ".");
    }
    // The loop removed from newer to older; callers get the oldest first.
    std::reverse(removed.begin(), removed.end());
    return removed;
}

} // namespace platform
