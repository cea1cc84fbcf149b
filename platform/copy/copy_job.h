#pragma once

#include "copy/copy_failures.h"
#include "copy/copy_plan.h"
#include "copy/copy_types.h"
#include "posix/file_operations.h"
#include "posix/unique_fd.h"
#include "store/backup_store.h"
#include "store/sha256.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {

// Where each entry of the plan stands: still to make, made (a copied file: Made; a file linked to
// the earlier backup's copy: Linked), or left out. Each is written by the one thread dealing with
// it; a phase reads what earlier phases wrote.
enum class EntryState : std::uint8_t { Pending, Made, Linked, Left };

// What a copy out of a backup checks each file it makes against: the copy calls Check, from its
// threads, with the bytes each file was made with.
class FileCheck {
public:
    virtual ~FileCheck() = default;
    virtual void Check(const std::string& relative, const Checksum& checksum) = 0;
};

// What the phases of one folder copy share.
struct CopyJob {
    CopyJob(const std::filesystem::path& source_path, const std::filesystem::path& destination_path,
            const std::filesystem::path& staging_path, FileOperations& file_operations,
            CopyQuestions& questions, CopyProgress& copy_progress, std::atomic<bool>& cancel_flag)
        : source(source_path), destination(destination_path), staging(staging_path), files(file_operations),
          progress(copy_progress), cancel(cancel_flag), failures(source, staging, questions, cancel, result) {
    }

    std::filesystem::path source;
    std::filesystem::path destination;
    std::filesystem::path staging;
    FileOperations& files;
    CopyProgress& progress;
    std::atomic<bool>& cancel;
    CopyResult result;
    CopyFailures failures;

    UniqueFd source_folder;
    // The destination held for a backup, whose records the copy writes: none for a copy out of a
    // backup.
    BackupStore* store = nullptr;
    int folder = -1; // where the dated folders are, held open by the store
    UniqueFd staging_folder;
    CopyPlan plan;
    DestinationTraits traits;
    std::vector<EntryState> states;
    // Who owns what the copy makes (a destination folder with the set-group-id bit gives its group).
    uid_t made_owner = 0;
    gid_t made_group = 0;
    // Cleared once the destination's disk turns out unable to share blocks between files.
    std::atomic<bool> clone_works{true};

    // The newest complete backup with records, whose unchanged files the copy links to.
    std::string earlier;
    UniqueFd earlier_folder;
    PreviousRecords previous;
    // A copy out of a backup: each copied file is checked against the backup's checksum list
    // instead of being recorded, and read from the disk rather than from the cache.
    FileCheck* check = nullptr;
    // A copy out of a backup whose records keep the modes and owners its disk may not: what is made
    // takes the plan's (which the records gave) rather than the copies'.
    bool modes_from_plan = false;
    // A backup into a destination reserved to the service's account: copies and folders are made
    // without write permission for group and others (their real modes are in the records).
    bool reserved = false;

    // The records of the backup being built; files linked to the earlier backup's copies (their
    // state says so) take the earlier backup's lines.
    std::unique_ptr<RecordsWriter> staging_records;

    // What the first name of a file with several names was recorded with, for its further names.
    struct SharedRecord {
        FileFacts facts;
        Checksum checksum;
        bool settled = true;
    };
    void RememberShared(std::uint32_t index, const SharedRecord& record) {
        if (plan.shared_files.count(index) == 0)
            return;
        const std::lock_guard lock(shared_lock);
        shared_records[index] = record;
    }
    std::unordered_map<std::uint32_t, SharedRecord> shared_records;
    std::mutex shared_lock;

    // An entry left out or done with counts in full, so the figures reach their totals.
    void CreditWhole(const PlanEntry& entry) {
        if (entry.kind == PlanEntry::Kind::Directory)
            return;
        progress.files_done += 1;
        if (entry.kind == PlanEntry::Kind::File)
            progress.bytes_done += entry.size;
    }
};

// Runs a worker made by `make_worker` on each of the plan's entries after the data folder itself,
// on several threads, until the copy stops. Each thread takes the runs of consecutive entries the
// plan gives (`CopyPlan::Runs` or `FolderRuns`) one after another, and keeps its folder open from
// one entry to the next. What a worker throws stops the copy; RethrowFailure raises it.
template <typename MakeWorker>
void ForEachEntry(CopyJob& job, const std::vector<std::uint32_t>& runs, unsigned threads,
                  MakeWorker make_worker) {
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> workers;
    for (unsigned i = 0; i < threads; ++i)
        workers.emplace_back([&] {
            try {
                auto worker = make_worker();
                for (std::size_t run = next++; run + 1 < runs.size(); run = next++)
                    for (std::uint32_t index = runs[run]; index < runs[run + 1]; ++index) {
                        if (job.failures.Stopping())
                            return;
                        worker(index);
                    }
            } catch (...) {
                // Anything unforeseen ends the whole copy, and reaches the thread that waits for it.
                job.failures.Abort(std::current_exception());
            }
        });
}

// What the copy made, counted from where each entry of the plan ended up: files (links and
// further names too) made and linked, with their bytes; nothing left out.
CopyTotals CountMade(const CopyJob& job);

// Owner, permission bits and times to give a made file or folder.
struct Metadata {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    timespec accessed{};
    timespec modified{};
};

// Gives the open file or folder its owner (where the destination keeps owners), mode and times;
// special bits the destination refuses are dropped with a note. Throws std::system_error.
void ApplyMetadata(CopyJob& job, std::uint32_t index, int made, const Metadata& metadata);

} // namespace platform
