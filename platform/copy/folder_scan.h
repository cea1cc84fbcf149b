#pragma once

#include "copy/copy_plan.h"
#include "copy/copy_types.h"
#include "posix/file_operations.h"
#include "posix/unique_fd.h"
#include "store/backup_records.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

namespace platform {

// Opens the data folder, following a link to it (it is what the settings name); BackupError says
// why it cannot be used.
UniqueFd OpenSourceFolder(const std::filesystem::path& source);

// The earlier backup a scan compares with: what it recorded, and its open folder, whose copies
// must be untouched since the backup was sealed.
struct EarlierBackup {
    const PreviousRecords& records;
    int folder = -1;
};

using AskAboutFolder = std::function<FileErrorAnswer(const std::string& relative, const std::string& reason)>;

// Walks the open data folder on several threads without following links, through `files`. A
// folder that cannot be opened is asked about; one that cannot be listed to its end, and an entry
// that cannot be examined, are left out and listed (the copy is then incomplete). A file whose facts are
// those the earlier backup (if any) recorded, and whose copy there is untouched since, is marked
// unchanged; one whose copy is not goes in the plan's altered copies. Adds files and bytes to the
// progress as it finds them; stops early once `cancel` is set, the plan then being partial.
CopyPlan ScanFolder(int source, FileOperations& files, const EarlierBackup* earlier,
                    const AskAboutFolder& ask, CopyProgress& progress, const std::atomic<bool>& cancel);

} // namespace platform
