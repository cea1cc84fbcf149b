#include "posix/open_below.h"
#include "store/backup_layout.h"
#include "store/backup_records.h"
#include "store/records_format.h"
#include "store/records_older.h"

#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>

namespace platform {
namespace {

// The names of the list `list` of the open records folder as keys, sorted, each once; none when
// there is no such list.
// The names a list of the records holds; nothing when it is not there (or not the program's).
std::optional<std::vector<NameKey>> ListedNames(int folder, const char* list) {
    std::vector<NameKey> names;
    try {
        const UniqueFd file = OpenTrustedRecord(folder, list);
        ForEachLine(file.get(), [&](std::string_view line) { names.push_back(KeyOfEscaped(line)); });
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

} // namespace

// Whole-line records (generation 1) keep it all in the facts' own lines (a file not settled has
// none that reads); compact ones in the checksum list and the facts file side by side. False when
// those two do not go together (one edited, cut short or planted): what came before the first line
// that does not match was visited.
template <typename Visit> bool PreviousRecords::ForEachRecord(Visit visit) const {
    if (!compact_) {
        ForEachWholeLineRecord(facts_.get(),
                               [&](std::string_view escaped, std::string_view hex, const FileFacts& facts) {
                                   visit(escaped, hex, facts, true);
                               });
        return true;
    }
    LineReader checksums(list_.get());
    LineReader compact_facts(facts_.get());
    CompactFactsDecoder decoder;
    std::string checksum_line;
    std::string facts_line;
    if (!compact_facts.Next(facts_line) || !facts_line.starts_with('#'))
        return false;
    while (checksums.Next(checksum_line)) {
        std::string_view hex;
        std::string_view escaped;
        FileFacts parsed{};
        bool settled = false;
        if (!ParseChecksumLine(checksum_line, hex, escaped) || !compact_facts.Next(facts_line) ||
            !decoder.Parse(facts_line, escaped, parsed, settled))
            return false;
        visit(escaped, hex, parsed, settled);
    }
    return !compact_facts.Next(facts_line);
}

void PreviousRecords::Load(int folder, std::optional<std::uint64_t> describes) {
    entries_.clear();
    piece_sums_.clear();
    Close();
    defects_ = 0;
    // Without a seal nothing tells that the backup's copies are still what it wrote.
    seal_ = RecordedNumber(folder, kSeal, true);
    if (!seal_)
        return;
    // Records of a later generation than this version's are not understood: all is copied afresh.
    const auto format = RecordedNumber(folder, kFormat, false);
    if (format && (*format < kFirstStatedFormat || *format > kRecordsFormat)) {
        seal_.reset();
        return;
    }
    // The files a verification found damaged, and those whose copies changed after the backup was
    // sealed, are left out: nothing is linked to them. From the generation that writes both lists
    // with the seal, a list that is not there (taken away, or another account's) leaves nothing
    // known to be untouched.
    const auto damaged_listed = ListedNames(folder, kDefects);
    const auto altered_listed = ListedNames(folder, kAltered);
    if (format && *format >= 5 && (!damaged_listed || !altered_listed)) {
        seal_.reset();
        return;
    }
    // The records are of the folder they describe: another backup's folder put under this one's
    // name holds other copies. Only where inode numbers last (disks that hold further names).
    if (format && *format >= 5 && describes && RecordedNumber(folder, kFolderIdentity, true) != *describes) {
        seal_.reset();
        return;
    }
    const std::vector<NameKey> damaged = damaged_listed.value_or(std::vector<NameKey>());
    const std::vector<NameKey> altered = altered_listed.value_or(std::vector<NameKey>());
    defects_ = damaged.size();
    const auto left_out = [&](std::string_view escaped) {
        if (damaged.empty() && altered.empty())
            return false;
        const NameKey key = KeyOfEscaped(escaped);
        return std::binary_search(damaged.begin(), damaged.end(), key) ||
               std::binary_search(altered.begin(), altered.end(), key);
    };
    try {
        LoadFacts(folder, format.has_value(), left_out);
        // Generations without `formato` may keep every large file's checksums in one file.
        if (!format)
            for (auto& [key, sums] : ReadAllPieces(folder, left_out))
                piece_sums_[key] = {std::move(sums), {}, 0};
        LoadPiecesFiles(folder, left_out);
    } catch (const std::system_error&) {
        entries_.clear();
        piece_sums_.clear();
        return;
    }
    std::sort(entries_.begin(), entries_.end());
}

void PreviousRecords::LoadFacts(int folder, bool known_format,
                                const std::function<bool(std::string_view)>& left_out) {
    try {
        facts_ = OpenTrustedRecord(folder, kFacts);
        compact_ = true;
    } catch (const std::system_error& error) {
        if (known_format || error.code().value() != ENOENT)
            throw;
        facts_ = OpenTrustedRecord(folder, kWholeLineFacts);
        compact_ = false;
    }
    if (compact_)
        list_ = OpenTrustedRecord(folder, kChecksumList);
    // Read twice: once to count the lines, so the table is made at its size at once.
    std::size_t lines = 0;
    ForEachLine(compact_ ? list_.get() : facts_.get(), [&](std::string_view) { ++lines; });
    entries_.reserve(lines);
    std::string bytes;
    const bool whole =
        ForEachRecord([&](std::string_view escaped, std::string_view, const FileFacts& facts, bool settled) {
            if (settled && !left_out(escaped))
                entries_.push_back(KeyOfNameAndFacts(escaped, facts, bytes));
        });
    // Facts that do not go with the checksum list may be another file's: none is trusted.
    if (!whole)
        throw std::system_error(EBADMSG, std::generic_category());
}

// Each file on its own: one that another account wrote, or that does not read (cut short, say),
// leaves only its own large file to be copied whole.
void PreviousRecords::LoadPiecesFiles(int folder, const std::function<bool(std::string_view)>& left_out) {
    try {
        folder_ = OpenFolderBelow(folder, "");
        FolderListing names(folder_.get());
        for (const char* name; (name = names.Next()) != nullptr;) {
            if (!IsPiecesFileName(name))
                continue;
            try {
                const UniqueFd file = OpenTrustedRecord(folder_.get(), name);
                struct stat info {};
                if (::fstat(file.get(), &info) != 0)
                    continue;
                LineReader lines(file.get());
                std::string header;
                std::string line;
                std::string more;
                PieceSums sums;
                std::string_view escaped;
                if (!lines.Next(header) || !header.starts_with('#') || !lines.Next(line) ||
                    !ParsePieceSumsLine(line, sums, escaped) || lines.Next(more) || left_out(escaped))
                    continue;
                // Any other header is an earlier version's, whose sums are of SHA-256.
                if (header + '\n' != kPiecesHeader)
                    sums.hash = PieceHash::Sha256Half;
                piece_sums_[KeyOfEscaped(escaped)] = {std::move(sums), name,
                                                      static_cast<std::uint64_t>(info.st_ino)};
            } catch (const std::system_error&) {
            }
        }
    } catch (const std::system_error&) {
        folder_.reset(); // unreadable: what the older file held, if anything
    }
}

const PieceSums* PreviousRecords::PieceSumsOf(const std::string& relative) const {
    const auto found = piece_sums_.find(NameKey::Of(relative));
    return found == piece_sums_.end() ? nullptr : &found->second.sums;
}

bool PreviousRecords::Recorded(const std::string& relative, const FileFacts& facts) const {
    std::string bytes;
    return std::binary_search(entries_.begin(), entries_.end(),
                              KeyOfNameAndFacts(EscapeName(relative), facts, bytes));
}

void PreviousRecords::Close() {
    list_.reset();
    facts_.reset();
    folder_.reset();
}

void PreviousRecords::ForgetFacts() {
    entries_.clear();
    entries_.shrink_to_fit();
}

std::vector<NameKey> PreviousRecords::CopyRecords(const std::vector<NameKey>& files,
                                                  RecordsWriter& records) const {
    std::vector<bool> copied(files.size(), false);
    // Records that come apart on the way leave the rest missing: they are read from the copies.
    ForEachRecord([&](std::string_view escaped, std::string_view hex, const FileFacts& facts, bool settled) {
        const NameKey key = KeyOfEscaped(escaped);
        const auto found = std::lower_bound(files.begin(), files.end(), key);
        if (found == files.end() || *found != key || copied[found - files.begin()])
            return;
        copied[found - files.begin()] = true;
        records.AddRecorded(escaped, hex, facts, settled);
        const auto pieces = piece_sums_.find(key);
        if (pieces == piece_sums_.end())
            return;
        const RecordedPieces& recorded = pieces->second;
        if (recorded.file.empty() ||
            !records.LinkPieceSums(folder_.get(), recorded.file, recorded.inode, escaped))
            records.AddPieceSums(escaped, recorded.sums);
    });
    std::vector<NameKey> missing;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!copied[i])
            missing.push_back(files[i]);
    return missing;
}

} // namespace platform
