/*
 * Builds the folders and links of the staging tree from the plan, and later prunes folders and
 * sets their metadata. The plan lists a folder before its contents, so walking forward creates
 * parents first and walking backward reaches children first. Progress is kept in job.states:
 * MakeFolders must run before MakeLinks, which relies on each parent's state, and the two backward
 * passes act only on folders marked Made. FinishFolders comes last, since adding or removing an
 * entry afterwards would change a folder's time again.
 */
#include "copy/folder_cache.h"
#include "copy/tree_maker.h"
#include "posix/open_below.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Reads errno as it throws, so it must directly follow the failed call, with nothing between that
// could overwrite it.
[[noreturn]] void FailTarget() { throw EntryFailure{EntryFailure::Side::Target, errno}; }

Metadata MetadataOf(const PlanEntry& entry) {
    return {entry.mode, entry.owner, entry.group, Timespec(entry.accessed), Timespec(entry.modified)};
}

// Left out with its contents when its folder is.
bool InsideLeftFolder(CopyJob& job, std::uint32_t index) {
    // Looks only at the direct parent. Marking the entry Left passes the mark down a level, so a
    // whole subtree follows as the forward walk goes on.
    const PlanEntry& entry = job.plan.entries[index];
    if (job.states[entry.parent] != EntryState::Left)
        return false;
    // An entry already Left is not credited again, which keeps the progress totals from being
    // exceeded.
    if (job.states[index] != EntryState::Left) {
        job.states[index] = EntryState::Left;
        job.CreditWhole(entry);
    }
    return true;
}

} // namespace

void MakeFolders(CopyJob& job) {
    FolderCache targets(job.staging_folder.get(), job.plan);
    for (std::uint32_t i = 1; i < job.plan.entries.size() && !job.failures.Stopping(); ++i) {
        const PlanEntry& entry = job.plan.entries[i];
        // InsideLeftFolder also marks the entry, so it has to be asked before the entry's own
        // state is tested.
        if (entry.kind != PlanEntry::Kind::Directory || InsideLeftFolder(job, i) ||
            job.states[i] == EntryState::Left)
            continue;
        const std::string name(job.plan.Name(entry));
        const Attempted attempted =
            job.failures.Attempt([&] { return job.plan.Relative(i); },
                                 [&] {
                                     const int parent = OnTarget([&] { return targets.Get(entry.parent); });
                                     // Mode 0700 lets the copy fill the folder even when the
                                     // original is read-only; FinishFolders sets the real mode.
                                     if (::mkdirat(parent, name.c_str(), 0700) != 0)
                                         FailTarget();
                                 });
        // A stopped attempt leaves the folder Pending, as it was neither made nor left out.
        if (attempted != Attempted::Stopped)
            job.states[i] = attempted == Attempted::Done ? EntryState::Made : EntryState::Left;
    }
}

void MakeLinks(CopyJob& job) {
    FolderCache targets(job.staging_folder.get(), job.plan);
    for (std::uint32_t i = 1; i < job.plan.entries.size() && !job.failures.Stopping(); ++i) {
        const PlanEntry& entry = job.plan.entries[i];
        if (entry.kind != PlanEntry::Kind::Symlink || InsideLeftFolder(job, i) ||
            job.states[i] == EntryState::Left)
            continue;
        const std::string name(job.plan.Name(entry));
        const std::string target(job.plan.LinkTarget(entry));
        bool unsupported = false;
        const Attempted attempted = job.failures.Attempt(
            [&] { return job.plan.Relative(i); },
            [&] {
                const int parent = OnTarget([&] { return targets.Get(entry.parent); });
                if (::symlinkat(target.c_str(), parent, name.c_str()) != 0) {
                    // These errors mean the disk has no symbolic links. The attempt returns
                    // normally instead of failing, and the flag has the link left out with a note
                    // below.
                    if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP)
                        FailTarget();
                    unsupported = true;
                    return;
                }
                // A refused owner is only noted, and the link is kept.
                if (job.traits.owners &&
                    ::fchownat(parent, name.c_str(), entry.owner, entry.group, AT_SYMLINK_NOFOLLOW) != 0)
                    job.failures.Note(job.plan.Relative(i),
                                      "o dono não foi mantido: o disco de destino não o aceita");
                // Some disks keep no times of links; the link itself is what matters.
                const timespec times[2] = {Timespec(entry.accessed), Timespec(entry.modified)};
                if (::utimensat(parent, name.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0 &&
                    errno != EOPNOTSUPP && errno != ENOSYS)
                    FailTarget();
            });
        if (attempted == Attempted::Stopped)
            return;
        if (unsupported)
            job.failures.Leave(job.plan.Relative(i), "o disco de destino não guarda atalhos");
        // Done alone is not enough here: an unsupported link also ends its attempt normally.
        job.states[i] = attempted == Attempted::Done && !unsupported ? EntryState::Made : EntryState::Left;
        job.CreditWhole(entry);
    }
}

void DropVanishedFolders(CopyJob& job) {
    FolderCache sources(job.source_folder.get(), job.plan);
    FolderCache targets(job.staging_folder.get(), job.plan);
    // The test runs before the decrement: with 3 entries the loop visits 2, then 1, and never the
    // root at 0. Children go first so that a parent emptied by their removal can be removed too.
    for (std::uint32_t i = static_cast<std::uint32_t>(job.plan.entries.size()); i-- > 1;) {
        const PlanEntry& entry = job.plan.entries[i];
        if (entry.kind != PlanEntry::Kind::Directory || job.states[i] != EntryState::Made)
            continue;
        const std::string name(job.plan.Name(entry));
        struct stat info {};
        try {
            if (::fstatat(sources.Get(entry.parent), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(info.st_mode))
                continue;
        } catch (const std::system_error& error) {
            // A missing parent in the data folder means this folder is gone as well. Other errors
            // prove nothing about it, so the folder stays.
            if (error.code().value() != ENOENT && error.code().value() != ENOTDIR)
                continue;
        }
        // AT_REMOVEDIR removes only an empty folder. One that still holds something makes the call
        // fail and remains Made, to get its metadata later.
        if (::unlinkat(targets.Get(entry.parent), name.c_str(), AT_REMOVEDIR) == 0) {
            job.states[i] = EntryState::Left;
            job.failures.NotCopied(job.plan.Relative(i), "removido da pasta de dados durante a cópia");
        }
    }
}

void FinishFolders(CopyJob& job, int root) {
    // A folder's time changes with what is added to it or removed: taken now, the copy's times
    // are those of the data folder as the copy ends.
    FolderCache sources(job.source_folder.get(), job.plan);
    const auto now = [&](std::uint32_t index) {
        const PlanEntry& entry = job.plan.entries[index];
        struct stat info {};
        try {
            // The root has no parent entry to look it up in, so it is read as "." from its own
            // descriptor.
            const int folder = index == 0 ? job.source_folder.get() : sources.Get(entry.parent);
            const std::string name = index == 0 ? "." : std::string(job.plan.Name(entry));
            if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
                return Metadata{info.st_mode, info.st_uid, info.st_gid, info.st_atim, info.st_mtim};
        } catch (const std::system_error&) {
        }
        // The values stored in the plan stand in when the folder can no longer be read in the data
        // folder or is no longer a folder.
        return MetadataOf(entry);
    };
    // Deepest first, because a parent given its final mode may no longer let the folders below it
    // be opened.
    for (std::uint32_t i = static_cast<std::uint32_t>(job.plan.entries.size()); i-- > 1;) {
        const PlanEntry& entry = job.plan.entries[i];
        if (entry.kind != PlanEntry::Kind::Directory || job.states[i] != EntryState::Made)
            continue;
        const UniqueFd folder = OpenFolderBelow(root, job.plan.Relative(i));
        ApplyMetadata(job, i, folder.get(), now(i));
    }
    ApplyMetadata(job, 0, root, now(0));
}

} // namespace platform
