#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// One attempt at a backup, as the history keeps it.
struct JournalEntry {
    std::int64_t start = 0; // seconds since 1970; the file holds them as ISO 8601 with the offset
    std::int64_t end = 0;
    std::string outcome; // a backup's: completo, incompleto, cancelado or falhou; a verification's:
                         // one of the kVerification outcomes below
    std::uint64_t files_copied = 0;
    std::uint64_t bytes_copied = 0;
    std::uint64_t files_linked = 0; // unchanged since the earlier backup: linked to its copies
    std::uint64_t bytes_linked = 0;
    std::uint64_t not_copied = 0; // listed as not copied
    std::uint64_t changed = 0;    // listed as changed while copied
    std::string folder;           // the dated folder
    std::string error;            // the message of a failed attempt
    // The backup's folder (its inode number) that a complete backup made or a verification read;
    // 0 when there is none, or the line is older than this column. A same-day backup that
    // replaced it is another folder.
    std::uint64_t backup_id = 0;
};

// A verification of a backup has a line of its own, with one of these outcomes and, in the
// error column, what it found.
inline constexpr const char* kVerificationPassed = "verificação: sem defeitos";
inline constexpr const char* kVerificationFound = "verificação: com defeitos";
inline constexpr const char* kVerificationCancelled = "verificação: cancelada";
inline constexpr const char* kVerificationFailed = "verificação: falhou";

bool IsVerification(const JournalEntry& entry);

// A restore of a backup into the data folder, or of some of its files into a new folder, has a
// line of its own too: the backup's folder, what was restored and where in the error column, and
// the files and bytes restored as copied.
inline constexpr const char* kRestoreDone = "restauração: concluída";
inline constexpr const char* kRestoreCancelled = "restauração: cancelada";
inline constexpr const char* kRestoreFailed = "restauração: falhou";

bool IsRestore(const JournalEntry& entry);

// A sending of a complete backup to its off-site copy, and a check of that copy, have lines of
// their own: the backup's folder, the snapshot or the reason in the error column, the files and
// bytes the repository took as copied.
inline constexpr const char* kOffsiteSent = "cópia externa: concluída";
inline constexpr const char* kOffsiteCancelled = "cópia externa: cancelada";
inline constexpr const char* kOffsiteFailed = "cópia externa: falhou";
inline constexpr const char* kOffsiteChecked = "cópia externa: conferida";
inline constexpr const char* kOffsiteDefects = "cópia externa: com defeitos";
// The repository's upkeep with no check: the space of forgotten snapshots freed.
inline constexpr const char* kOffsitePruned = "cópia externa: espaço liberado";

bool IsOffsite(const JournalEntry& entry);
// A sending, not a check.
bool IsOffsiteSending(const JournalEntry& entry);

// The history's header line and an entry's line, as the file holds them (with their line end).
std::string JournalHeader();
std::string JournalLine(const JournalEntry& entry);

// The history of a destination: <destination>/.gerenciador-backup/historico.tsv, tab-separated
// UTF-8 with a header line, one attempt per line, readable in a text editor or a spreadsheet.
std::filesystem::path JournalFile(const std::filesystem::path& destination_folder);

// Adds the attempt as one line, written in one piece and flushed to the disk before returning,
// so a crash can tear only this line; a line torn by an earlier crash is closed first, so it
// never swallows this one. The records folder must exist: the open one, or the one of the
// destination folder. Throws std::system_error.
void AppendToJournal(int records, const JournalEntry& entry);
void AppendToJournal(const std::filesystem::path& destination_folder, const JournalEntry& entry);

struct JournalReading {
    std::vector<JournalEntry> entries; // oldest first
    std::size_t skipped_lines = 0;     // torn or unreadable lines, left out
};

// The history as it stands; none at all when the destination has none yet. Throws
// std::system_error when the file is there but cannot be read.
JournalReading ReadJournal(const std::filesystem::path& destination_folder);

} // namespace platform
