#include "store/records_older.h"

#include "posix/open_below.h"
#include "store/backup_layout.h"
#include "store/records_format.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {
namespace {

// A generation-1 line: size, modification, change, inode and device, the checksum, the name.
struct FactsLine {
    FileFacts facts;
    std::string_view checksum;
    std::string_view name;
};

bool ParseFactsLine(std::string_view line, FactsLine& parsed) {
    std::string_view fields[6];
    for (auto& field : fields) {
        const auto space = line.find(' ');
        if (space == std::string_view::npos)
            return false;
        field = line.substr(0, space);
        line.remove_prefix(space + 1);
    }
    parsed.checksum = fields[5];
    parsed.name = line;
    return ParseNumber(fields[0], parsed.facts.size) && ParseNumber(fields[1], parsed.facts.modified) &&
           ParseNumber(fields[2], parsed.facts.changed) && ParseNumber(fields[3], parsed.facts.inode) &&
           ParseNumber(fields[4], parsed.facts.device) && !parsed.name.empty();
}

} // namespace

void ForEachWholeLineRecord(
    int facts,
    const std::function<void(std::string_view escaped, std::string_view hex, const FileFacts&)>& visit) {
    ForEachLine(facts, [&](std::string_view line) {
        FactsLine parsed;
        if (ParseFactsLine(line, parsed))
            visit(parsed.name, parsed.checksum, parsed.facts);
    });
}

std::map<NameKey, PieceSums> ReadAllPieces(int folder,
                                           const std::function<bool(std::string_view)>& left_out) {
    std::map<NameKey, PieceSums> pieces;
    try {
        const UniqueFd file = OpenRegularFile(folder, kAllPieces, O_RDONLY);
        // Written by another account of the operators' group, which may write in the records, it
        // could make the next copy keep pieces that changed: none is trusted.
        struct stat info {};
        if (::fstat(file.get(), &info) != 0 || !TrustedAccount(info.st_uid))
            return {};
        LineReader lines(file.get());
        std::string line;
        if (!lines.Next(line) || !line.starts_with('#'))
            return {};
        while (lines.Next(line)) {
            PieceSums sums;
            std::string_view escaped;
            if (!ParsePieceSumsLine(line, sums, escaped))
                return {};
            sums.hash = PieceHash::Sha256Half; // that generation's only kind
            if (!left_out(escaped))
                pieces[KeyOfEscaped(escaped)] = std::move(sums);
        }
    } catch (const std::system_error&) {
        return {}; // none, or unreadable: large files are copied whole
    }
    return pieces;
}

} // namespace platform
