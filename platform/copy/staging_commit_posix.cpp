#include "copy/staging_commit.h"
#include "copy/tree_maker.h"
#include "copy/unchanged_linker.h"
#include "posix/quoted.h"
#include "posix/system_reason.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <future>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Flushing a large copy to a slow disk takes long and cannot be interrupted: it runs on a thread
// of its own, and a cancel that it does not follow within half a second leaves it to end alone
// (the flush owns all it uses).
bool WriteToDisk(CopyJob& job, int folder) {
    auto flush = std::make_shared<std::packaged_task<void()>>(job.files.FilesystemFlush(folder));
    std::future<void> written = flush->get_future();
    std::thread([flush] { (*flush)(); }).detach();
    while (written.wait_for(50ms) != std::future_status::ready)
        if (job.cancel && written.wait_for(500ms) != std::future_status::ready)
            return false;
    written.get();
    return true;
}

// The staging folder is still the one the copy filled, under its own name.
bool StagingInPlace(const CopyJob& job) {
    struct stat open {
    }, named{};
    return ::fstat(job.staging_folder.get(), &open) == 0 && open.st_nlink > 0 &&
           ::stat(job.staging.c_str(), &named) == 0 && named.st_ino == open.st_ino &&
           named.st_dev == open.st_dev;
}

// The copy's inode number when it already holds the backup's name: a failure after that step is
// not the staging folder's to report.
std::optional<std::uint64_t> NamedAfterSwap(const CopyJob& job, const std::string& name) {
    struct stat open {
    }, named{};
    if (::fstat(job.staging_folder.get(), &open) == 0 &&
        ::fstatat(job.folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == open.st_ino && named.st_dev == open.st_dev)
        return static_cast<std::uint64_t>(open.st_ino);
    return std::nullopt;
}

// The day's earlier backup, replaced whole: the new one already holds the name, so a failure to
// remove the earlier (another operator's files, say) costs only space; it is told, and the next
// backup removes it.
void RemoveEarlier(CopyJob& job, const std::string& earlier) {
    if (earlier.empty())
        return;
    try {
        job.files.RemoveFolder(job.folder, earlier);
    } catch (const std::system_error& error) {
        job.result.earlier_left = job.destination.parent_path() / earlier;
        job.result.earlier_left_reason = SystemReason(error);
    }
}

// Every entry the backup holds, with what its disk may not keep (modes and owners: exFAT keeps
// none) and the targets its links must keep, which the restore and the verification hold it to.
void RecordEntries(CopyJob& job) {
    for (std::uint32_t i = 0; i < job.plan.entries.size(); ++i) {
        if (job.states[i] == EntryState::Left)
            continue;
        const PlanEntry& entry = job.plan.entries[i];
        RecordedEntry recorded;
        recorded.kind = entry.kind == PlanEntry::Kind::Directory ? RecordedEntry::Kind::Folder
                        : entry.kind == PlanEntry::Kind::Symlink ? RecordedEntry::Kind::Link
                                                                 : RecordedEntry::Kind::File;
        recorded.mode = entry.mode;
        recorded.owner = entry.owner;
        recorded.group = entry.group;
        if (recorded.kind == RecordedEntry::Kind::Link)
            recorded.target = job.plan.LinkTarget(entry);
        job.staging_records->AddEntry(i == 0 ? std::string() : job.plan.Relative(i), recorded);
    }
}

} // namespace

bool CommitStaging(CopyJob& job) {
    try {
        if (!StagingInPlace(job))
            throw BackupError("A pasta " + Quoted(job.staging) +
                              " foi movida ou apagada durante a cópia: o backup não foi gravado.");
        FinishFolders(job, job.staging_folder.get());
        RecordLinked(job);
        RecordEntries(job);
        job.staging_records->Finish();
        // Nothing of the earlier backup stays open either: it may be the one this copy replaces.
        job.previous.Close();
        job.earlier_folder.reset();
        // The data reaches the disk before the backup takes its name: one flush of the whole
        // filesystem, far cheaper than flushing every file.
        if (!WriteToDisk(job, job.staging_folder.get()))
            return false;
        const std::string name = job.destination.filename().string();
        std::string earlier;
        try {
            earlier = job.store->SwapIntoPlace(job.files, name);
        } catch (const std::system_error& error) {
            // Whatever step failed, the name goes back to one complete backup with its records.
            try {
                job.store->RecoverSwaps(job.files);
            } catch (const std::system_error&) {
            }
            const auto copy = NamedAfterSwap(job, name);
            if (!copy)
                throw;
            if (job.store->RecordedFolder(name) != copy)
                throw BackupError("A cópia foi gravada como " + Quoted(job.destination) +
                                  ", mas a lista de checksums dela não: " + SystemReason(error) +
                                  ". Faça o backup de novo.");
            // The name holds this copy and the records that describe it: the backup is done.
        }
        RemoveEarlier(job, earlier);
        // Every name the copy gives or takes is in place: from now on a change to a copy shows.
        try {
            job.store->Seal(name);
        } catch (const std::system_error&) {
            // Unsealed, the backup is whole all the same; the next one copies every file afresh.
        }
        return true;
    } catch (const std::system_error& error) {
        throw BackupError("A cópia terminou, mas não pôde ser gravada como " + Quoted(job.destination) +
                          ": " + SystemReason(error) + ". Ela ficou em " + Quoted(job.staging) + ".");
    }
}

} // namespace platform
