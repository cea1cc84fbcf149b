#include "copy/staging_commit.h"
#include "copy/tree_maker.h"
#include "copy/unchanged_linker.h"
#include "posix/system_reason.h"
#include "store/backup_swap.h"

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

// The day's earlier backup, replaced whole: the new one already holds the name, so a failure to
// remove the earlier (another operator's files, say) costs only space; it is told, and the next
// backup removes it.
void RemoveEarlier(CopyJob& job, const std::string& earlier) {
    if (earlier.empty())
        return;
    try {
        job.files.RemoveFolder(job.folder.get(), earlier);
    } catch (const std::system_error& error) {
        job.result.earlier_left = job.destination.parent_path() / earlier;
        job.result.earlier_left_reason = SystemReason(error);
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
        job.staging_records->Finish();
        // The data reaches the disk before the backup takes its name: one flush of the whole
        // filesystem, far cheaper than flushing every file.
        if (!WriteToDisk(job, job.staging_folder.get()))
            return false;
        const std::string name = job.destination.filename().string();
        std::string earlier;
        try {
            earlier = SwapIntoPlace(job.files, job.folder.get(), job.records.get(), name);
        } catch (const std::system_error&) {
            // Whatever step failed, the name goes back to one complete backup.
            try {
                RecoverSwaps(job.files, job.folder.get(), job.records.get());
            } catch (const std::system_error&) {
            }
            throw;
        }
        RemoveEarlier(job, earlier);
        return true;
    } catch (const std::system_error& error) {
        throw BackupError("A cópia terminou, mas não pôde ser gravada como " + Quoted(job.destination) +
                          ": " + SystemReason(error) + ". Ela ficou em " + Quoted(job.staging) + ".");
    }
}

} // namespace platform
