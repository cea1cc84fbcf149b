#pragma once

#include "backup_records.h"
#include "copy_failures.h"
#include "copy_plan.h"
#include "copy_types.h"
#include "file_operations.h"
#include "unique_fd.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// Where each entry of the plan stands. Each is written by the one thread copying it; a phase
// reads what earlier phases wrote.
enum class EntryState : std::uint8_t { Pending, Made, Left };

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
    UniqueFd folder;  // where the dated folders are
    UniqueFd records; // the program's records there
    UniqueFd staging_folder;
    CopyPlan plan;
    DestinationTraits traits;
    std::vector<EntryState> states;

    // The newest complete backup with records, whose unchanged files the copy links to.
    std::string earlier;
    UniqueFd earlier_folder;
    PreviousRecords previous;
    // The records of the backup being built.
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
