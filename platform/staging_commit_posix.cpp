#include "open_below.h"
#include "staging_commit.h"
#include "system_reason.h"
#include "tree_maker.h"
#include "tree_removal.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Flushing a large copy to a slow disk takes long and cannot be interrupted: it runs on a thread
// of its own, and a cancel that it does not follow within half a second leaves it to end alone.
bool WriteToDisk(CopyJob& job, int folder) {
    struct Flush {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        std::exception_ptr error;
    };
    auto flush = std::make_shared<Flush>();
    UniqueFd own(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!own)
        FailSystem();
    std::thread writer([flush, &files = job.files, descriptor = own.release()] {
        std::exception_ptr error;
        try {
            files.SyncFilesystem(descriptor);
        } catch (...) {
            error = std::current_exception();
        }
        ::close(descriptor);
        const std::lock_guard lock(flush->lock);
        flush->done = true;
        flush->error = error;
        flush->ended.notify_all();
    });
    std::unique_lock lock(flush->lock);
    while (!flush->ended.wait_for(lock, 50ms, [&] { return flush->done; })) {
        if (job.cancel) {
            const bool ended = flush->ended.wait_for(lock, 500ms, [&] { return flush->done; });
            lock.unlock();
            if (ended)
                writer.join();
            else
                writer.detach();
            return false;
        }
    }
    lock.unlock();
    writer.join();
    if (flush->error)
        std::rethrow_exception(flush->error);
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

// A second backup of the day: each copied entry replaces the earlier one; what only the earlier
// backup has stays.
void MergeIntoBackup(CopyJob& job, int parent, const std::string& name) {
    const UniqueFd backup = OpenFolderBelow(parent, name);
    if (::fchmod(backup.get(), 0700) != 0)
        FailSystem();
    FolderCache from(job.staging_folder.get(), job.plan);
    FolderCache to(backup.get(), job.plan);
    const std::atomic<bool> never{false};
    for (std::uint32_t i = 1; i < job.plan.entries.size(); ++i) {
        if (job.states[i] != EntryState::Made)
            continue;
        const PlanEntry& entry = job.plan.entries[i];
        const std::string entry_name(job.plan.Name(entry));
        const int into = to.Get(entry.parent);
        struct stat there {};
        const bool occupied = ::fstatat(into, entry_name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
        if (entry.kind == PlanEntry::Kind::Directory) {
            if (occupied && S_ISDIR(there.st_mode)) {
                if (::fchmodat(into, entry_name.c_str(), 0700, 0) != 0)
                    FailSystem();
                continue;
            }
            if (occupied && ::unlinkat(into, entry_name.c_str(), 0) != 0)
                FailSystem();
            if (::mkdirat(into, entry_name.c_str(), 0700) != 0)
                FailSystem();
            continue;
        }
        if (occupied && S_ISDIR(there.st_mode))
            RemoveTree(into, entry_name, never);
        if (::renameat(from.Get(entry.parent), entry_name.c_str(), into, entry_name.c_str()) != 0)
            FailSystem();
    }
    FinishFolders(job, backup.get());
    RemoveTree(parent, job.staging.filename().string(), never);
    job.files.SyncFilesystem(backup.get());
}

} // namespace

bool CommitStaging(CopyJob& job) {
    try {
        if (!StagingInPlace(job))
            throw CopyError("A pasta " + Quoted(job.staging) +
                            " foi movida ou apagada durante a cópia: o backup não foi gravado.");
        const auto folder = job.staging.parent_path();
        const UniqueFd parent(
            ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!parent)
            FailSystem();
        const std::string name = job.destination.filename().string();
        struct stat there {};
        const bool occupied = ::fstatat(parent.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
        if (occupied && S_ISDIR(there.st_mode)) {
            // The data reaches the disk before any of it replaces the earlier backup.
            if (!WriteToDisk(job, job.staging_folder.get()))
                return false;
            MergeIntoBackup(job, parent.get(), name);
            return true;
        }
        FinishFolders(job, job.staging_folder.get());
        // The data reaches the disk before the backup takes its name: one flush of the whole
        // filesystem, far cheaper than flushing every file.
        if (!WriteToDisk(job, job.staging_folder.get()))
            return false;
        if (occupied && ::unlinkat(parent.get(), name.c_str(), 0) != 0)
            FailSystem();
        if (::renameat(parent.get(), job.staging.filename().c_str(), parent.get(), name.c_str()) != 0 ||
            ::fsync(parent.get()) != 0)
            FailSystem();
        return true;
    } catch (const std::system_error& error) {
        throw CopyError("A cópia terminou, mas não pôde ser gravada como " + Quoted(job.destination) + ": " +
                        SystemReason(error) + ". Ela ficou em " + Quoted(job.staging) + ".");
    }
}

} // namespace platform
