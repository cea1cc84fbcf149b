/*
 * Reads a backup's recorded entries into a map keyed by relative path. The format number is read
 * first and decides whether the list is opened at all.
 */
#include "posix/open_below.h"
#include "posix/quoted.h"
#include "posix/system_reason.h"
#include "store/backup_layout.h"
#include "store/backup_store.h"
#include "store/records_format.h"

namespace platform {

std::optional<std::unordered_map<std::string, RecordedEntry>>
BackupStoreView::RecordedEntries(const std::string& name) const {
    // Only the error message uses this path; the list itself is opened through the records
    // folder's descriptor.
    const std::filesystem::path file = RecordsFolder(Path()) / name / kEntries;
    std::unordered_map<std::string, RecordedEntry> entries;
    try {
        const UniqueFd records = OpenRecordsOf(name);
        const auto format = RecordedNumber(records.get(), kFormat, true);
        // No number, or a 4, returns nothing rather than an error; a 5 goes on to the list.
        if (!format || *format < 5)
            return std::nullopt; // made before the entries were kept
        const UniqueFd opened = OpenTrustedRecord(records.get(), kEntries);
        LineReader lines(opened.get());
        RecordedEntry entry;
        std::string relative;
        for (std::string line; lines.Next(line);) {
            if (line.starts_with('#'))
                continue;
            // A malformed line or a path listed twice ends the whole read: the catch below turns
            // EILSEQ into a BackupError, so no partial map is returned.
            if (!ParseEntryLine(line, entry, relative) || !entries.emplace(relative, entry).second)
                throw std::system_error(EILSEQ, std::generic_category());
        }
    } catch (const std::system_error& error) {
        throw BackupError("Os registros " + Quoted(file) + " não podem ser lidos: " + SystemReason(error) +
                          ". O backup não pode ser conferido com eles: use outro backup.");
    }
    return entries;
}

} // namespace platform
