#pragma once

#include "copy/copy_types.h"
#include "posix/file_operations.h"
#include "store/backup_store.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// What of a backup a restore brings back.
struct RestoreChoice {
    // Files or folders of the backup, by their paths relative to it ("/" between names), each
    // with everything inside it; empty for the whole backup.
    std::vector<std::string> only;
    // Names at the backup's top that are not the data folder's (a server's database dump).
    std::vector<std::string> leave_out;
};

struct RestoreResult {
    // Complete: the new folder holds what was chosen of the backup, every file checked against
    // the checksum list, and is on the disk. Anything else: the new folder is gone again.
    CopyOutcome outcome = CopyOutcome::Complete;
    std::uint64_t files = 0; // files, links and further names made
    std::uint64_t bytes = 0;
    // What the checksum list found: files whose bytes differ, files it does not hold, and files it
    // holds that the backup lacks. Any of them makes the restore incomplete.
    std::vector<std::string> changed;
    std::vector<std::string> unlisted;
    std::vector<std::string> missing;
    // What could not be made (the operator skipped it, the disk refuses its name): incomplete too.
    std::vector<PathReason> skipped;
    // Made without something the disk refuses (special permission bits, owners).
    std::vector<PathReason> notes;

    bool Defective() const { return !changed.empty() || !unlisted.empty() || !missing.empty(); }
};

// Copies the backup `name` of the open destination, as `choice` says, into the new folder
// `target` (made inside the open folder `parent`; refused with BackupError if anything has its
// name). Files are real copies, never further names of the backup's files, with their modes,
// times, further names within the backup and, for the superuser, owners; each file's bytes are
// read from the backup's disk and checked against the backup's checksum list on the way. A
// file that cannot be read is asked about like a backup's. Throws BackupError for a backup that
// is not the program's, a choice the backup does not hold, too little space or a failing disk.
RestoreResult RestoreCopy(const BackupStoreView& store, const std::string& name, const RestoreChoice& choice,
                          int parent, const std::filesystem::path& target, FileOperations& files,
                          CopyQuestions& questions, CopyProgress& progress, std::atomic<bool>& cancel);

} // namespace platform
