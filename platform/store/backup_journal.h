#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// How an attempt ended, as a line of the history says it. Each has one text in the file (see
// OutcomeText), which a person reads in a spreadsheet and a script compares with.
enum class JournalOutcome {
    // A backup.
    Complete,
    Incomplete,
    Cancelled,
    Failed,
    // A verification of a backup: what reading it back found.
    VerificationPassed,
    VerificationFound,
    VerificationCancelled,
    VerificationFailed,
    // A restore of a backup into the data folder, or of some of its files into a new folder.
    RestoreDone,
    RestoreCancelled,
    RestoreFailed,
    // A sending of a complete backup to its off-site copy.
    OffsiteSent,
    OffsiteIncomplete, // a snapshot made without files restic could not read
    OffsiteCancelled,
    OffsiteFailed,
    // The off-site copy's upkeep: a check of it, and the space of forgotten snapshots freed.
    OffsiteChecked,
    OffsiteDefects,
    OffsitePruned,
    // A restore test: a backup restored into a scratch folder and its tables opened and checked.
    RestoreTestPassed,
    RestoreTestFailed,
    // A notice of a run's end (a message, a ping, the metrics) that did not reach its place.
    NoticeFailed,
};

// What an attempt was about.
enum class JournalKind { Backup, Verification, Restore, OffsiteSending, OffsiteUpkeep, RestoreTest, Notice };

// The outcome's text in the history ("completo", "verificação: sem defeitos", ...), and the
// outcome a text stands for; nothing for a text of no outcome (a newer version's).
const char* OutcomeText(JournalOutcome outcome);
std::optional<JournalOutcome> OutcomeOf(std::string_view text);
JournalKind KindOf(JournalOutcome outcome);

// One attempt, as the history keeps it.
struct JournalEntry {
    std::int64_t start = 0; // seconds since 1970; the file holds them as ISO 8601 with the offset
    std::int64_t end = 0;
    JournalOutcome outcome = JournalOutcome::Failed;
    // A backup's figures; a restore's files and bytes restored and a sending's files and bytes
    // the repository took count as copied.
    std::uint64_t files_copied = 0;
    std::uint64_t bytes_copied = 0;
    std::uint64_t files_linked = 0; // unchanged since the earlier backup: linked to its copies
    std::uint64_t bytes_linked = 0;
    std::uint64_t not_copied = 0; // listed as not copied
    std::uint64_t changed = 0;    // listed as changed while copied
    std::string folder;           // the dated folder
    // What the operator should know of the attempt: the error that stopped it, what a
    // verification found, what was restored and where, the snapshot sent.
    std::string note;
    // The backup that a complete backup made or a verification read (its identity, see
    // BackupStoreView::BackupId); 0 when there is none, or the line is older than this column. A
    // same-day backup that replaced it is another.
    std::uint64_t backup_id = 0;

    JournalKind Kind() const { return KindOf(outcome); }
};

// The history of a destination is a file of the records folder: tab-separated UTF-8 with a header
// line, one attempt per line, readable in a text editor or a spreadsheet.

// What to add to a history that holds `held` bytes ending in `last` (the header first, a line end
// after a line torn by a crash) to record the entry.
std::string JournalAddition(const JournalEntry& entry, std::uint64_t held, char last);

struct JournalReading {
    std::vector<JournalEntry> entries; // oldest first
    std::size_t skipped_lines = 0;     // torn or unreadable lines, or of an outcome this version
                                       // does not know: left out
};

// Reads the history's text.
JournalReading ParseJournal(std::string_view text);

} // namespace platform
