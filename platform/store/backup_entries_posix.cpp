#include "posix/open_below.h"
#include "posix/quoted.h"
#include "posix/system_reason.h"
#include "store/backup_layout.h"
#include "store/backup_store.h"
#include "store/records_format.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

std::optional<std::unordered_map<std::string, RecordedEntry>>
BackupStoreView::RecordedEntries(const std::string& name) const {
    const std::filesystem::path file = RecordsFolder(Path()) / name / kEntries;
    std::unordered_map<std::string, RecordedEntry> entries;
    try {
        const UniqueFd records = OpenRecordsOf(name);
        const auto format = RecordedNumber(records.get(), kFormat, true);
        if (!format || *format < 5)
            return std::nullopt; // made before the entries were kept
        const UniqueFd opened = OpenRegularFile(records.get(), kEntries, O_RDONLY);
        struct stat info {};
        if (::fstat(opened.get(), &info) != 0)
            FailSystem();
        if (!TrustedAccount(info.st_uid))
            throw BackupError(
                "Os registros " + Quoted(file) +
                " foram gravados por outra conta que não a deste programa: o backup não "
                "pode ser conferido com eles. Use outro backup e chame quem cuida da instalação.");
        LineReader lines(opened.get());
        RecordedEntry entry;
        std::string relative;
        for (std::string line; lines.Next(line);) {
            if (line.starts_with('#'))
                continue;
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
