#pragma once

#include "store/backup_error.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// The destination's disk is too small for the copy: `missing` more bytes would be needed. Raised
// before anything is copied.
class SpaceShortage : public BackupError {
public:
    SpaceShortage(const std::string& message, std::uint64_t missing_bytes)
        : BackupError(message), missing(missing_bytes) {}
    std::uint64_t missing;
};

// What a copy is doing: reading the source, preparing the destination, writing the addition,
// linking the unchanged files, copying, putting it on the disk.
enum class CopyPhase { Scanning, Preparing, Adding, Linking, Copying, Finishing };

// Figures a progress window reads while copy threads add to them.
struct CopyProgress {
    std::atomic<CopyPhase> phase{CopyPhase::Scanning};
    // While preparing: an earlier run's staging folder is being removed.
    std::atomic<bool> clearing{false};
    std::atomic<std::uint64_t> files_total{0};
    std::atomic<std::uint64_t> bytes_total{0};
    // Unchanged since the earlier backup and linked to its copies there: these need no copy.
    std::atomic<std::uint64_t> files_linked{0};
    std::atomic<std::uint64_t> bytes_linked{0};
    // Everything dealt with: linked, copied or left out.
    std::atomic<std::uint64_t> files_done{0};
    std::atomic<std::uint64_t> bytes_done{0};
    // What the backup holds besides the data folder (a database dump), written so far.
    std::atomic<std::uint64_t> bytes_added{0};
};

enum class FileErrorAnswer { Retry, Skip, Cancel };

// What to do about a file or folder that could not be copied. Asked from the copy's threads,
// one question at a time; the reason is Portuguese.
class CopyQuestions {
public:
    virtual ~CopyQuestions() = default;
    virtual FileErrorAnswer AskAboutFile(const std::filesystem::path& file, const std::string& reason) = 0;
};

enum class CopyOutcome {
    Complete,   // the dated folder is an exact copy of the data folder, but for what is listed
    Incomplete, // something is missing: what was copied stays in the staging folder
    Cancelled,  // the operator cancelled: what was copied stays in the staging folder
};

// What a copy did, counted from where each entry of the data folder ended up.
struct CopyTotals {
    std::uint64_t files_copied = 0; // files, links and further names made in the backup
    std::uint64_t bytes_copied = 0;
    std::uint64_t files_linked = 0; // unchanged since the earlier backup: linked to its copies there
    std::uint64_t bytes_linked = 0;
    std::uint64_t left_out = 0; // listed as skipped or not copied
};

struct CopyResult {
    CopyOutcome outcome = CopyOutcome::Complete;
    CopyTotals totals;
    std::uint64_t backup_id = 0; // a complete backup's identity, as its records keep it
    // The size of what the backup holds besides the data folder (a database dump), once whole;
    // counted among the files copied too.
    std::uint64_t bytes_added = 0;
    // Files a verification found damaged in the earlier backup, which this copy took afresh from
    // the data folder instead of linking to them.
    std::size_t repaired = 0;
    std::filesystem::path destination;
    std::filesystem::path staging;
    bool earlier_backup = false; // the dated folder existed before this copy
    // Missing from the copy, which is therefore incomplete: what the operator skipped and what
    // the destination cannot hold (names it refuses, names differing only in case, links).
    std::vector<PathReason> skipped;
    // Not copied, the copy being complete without them: sockets, pipes and devices, and what was
    // removed from the data folder or stopped being a regular file while the copy ran.
    std::vector<PathReason> not_copied;
    // Copied without something the destination refuses (special permission bits, owners).
    std::vector<PathReason> notes;
    // Copied while they kept changing: the copy may be inconsistent.
    std::vector<PathReason> changed;
    // The day's earlier backup, replaced by this one, that could not be removed, and why: it is
    // left under this name for the next backup to remove. Empty when there was nothing to do.
    std::filesystem::path earlier_left;
    std::string earlier_left_reason;
    // An earlier run's staging folder that this account could not remove (another account's), and
    // why: it is set aside, untouched, under this name, so the day's backups go on. Empty when
    // there was none.
    std::filesystem::path staging_set_aside;
    std::string staging_set_aside_reason;
};

} // namespace platform
