#include "posix/open_below.h"
#include "posix/system_reason.h"
#include "posix/times.h"
#include "posix/tree_removal.h"
#include "store/backup_layout.h"
#include "store/backup_records.h"
#include "store/facts_format.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <linux/magic.h>
#include <memory>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kChecksumList = "SHA256SUMS";
constexpr const char* kFacts = "fatos.gz";             // compact, line for line with the checksum list
constexpr const char* kOldFacts = "fatos";             // as backups made before it had: each line whole
constexpr std::string_view kPiecesPrefix = "pedacos."; // then the name's key and ".gz": a file each
constexpr std::string_view kPiecesSuffix = ".gz";
constexpr const char* kOldPieces = "pedacos.gz"; // as backups made before them had: all in one file
constexpr const char* kFolder = "pasta";
constexpr const char* kDefects = "defeitos";  // one escaped name a line
constexpr const char* kAltered = "alterados"; // the same
constexpr const char* kSeal = "selo";         // the seal's moment in nanoseconds
constexpr const char* kNewSeal = "selo.novo";
constexpr const char* kPiecesHeader =
    "# tamanho modificação(ns) somas-dos-pedaços (16 bytes cada, um a cada 64 KiB)  nome\n";
constexpr std::size_t kFlushAt = 128 << 10; // small: fresh memory costs a page fault a page
constexpr const char* kFactsHeader =
    "# uma linha por linha do SHA256SUMS: verificação-do-nome tamanho modificação(ns) "
    "alteração(ns; = a modificação) inode dispositivo, os quatro últimos menos os da linha "
    "anterior; x = a ser copiado de novo\n";

void WriteAll(int file, const std::string& text) {
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t put = ::write(file, text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            FailSystem();
        written += static_cast<std::size_t>(put);
    }
}

UniqueFd CreateFile(int folder, const char* name) {
    UniqueFd file(::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!file)
        FailSystem();
    return file;
}

// A btrfs disk compresses the files it is told to: the checksum list, mostly hexadecimal, takes
// less than half its size there, and `sha256sum -c` reads it as before. Only space is at stake, so
// a disk that refuses is left as it is.
void CompressWhereTheDiskCan(int file) {
    struct statfs disk {};
    int flags = 0;
    if (::fstatfs(file, &disk) != 0 || disk.f_type != BTRFS_SUPER_MAGIC ||
        ::ioctl(file, FS_IOC_GETFLAGS, &flags) != 0)
        return;
    flags |= FS_COMPR_FL;
    (void)::ioctl(file, FS_IOC_SETFLAGS, &flags);
}

NameKey KeyOfEscaped(std::string_view escaped) {
    return {std::hash<std::string_view>()(escaped), Fnv(escaped)};
}

// The records' file that holds a large file's checksums: named by its name's key, so that no name,
// however long, makes a name too long.
std::string PiecesFileName(std::string_view escaped) {
    const NameKey key = KeyOfEscaped(escaped);
    char hex[33];
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(key.first),
                  static_cast<unsigned long long>(key.second));
    return std::string(kPiecesPrefix).append(hex).append(kPiecesSuffix);
}

bool IsPiecesFileName(std::string_view name) {
    return name.size() == kPiecesPrefix.size() + 32 + kPiecesSuffix.size() &&
           name.starts_with(kPiecesPrefix) && name.ends_with(kPiecesSuffix);
}

// A file's name and facts as one key: another name, or facts that differ in any field, give
// another key, short of a coincidence of two independent 64-bit hashes. The facts go last at a
// fixed length, so no two (name, facts) pairs run to the same bytes.
NameKey KeyOfNameAndFacts(std::string_view escaped, const FileFacts& facts, std::string& bytes) {
    const std::uint64_t fields[] = {facts.size, static_cast<std::uint64_t>(facts.modified),
                                    static_cast<std::uint64_t>(facts.changed), facts.inode, facts.device};
    bytes.assign(escaped);
    bytes.append(reinterpret_cast<const char*>(fields), sizeof fields);
    return KeyOfEscaped(bytes);
}

template <typename Number> bool ParseNumber(std::string_view text, Number& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

// A line of the facts as backups made before the compact file kept them: its fields and its
// (escaped) name; false for a line that is not one, or that stands for a file copied while it
// changed.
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

// For each line of a facts file, in order, with the line. Lines are handed out of the buffer they
// are read into, which is kept small: fresh memory costs a page fault a page.
template <typename Visit> void ForEachLine(int file, Visit visit) {
    std::size_t capacity = 256 << 10;
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t held = 0; // the start of a line not yet ended, at the front
    for (std::uint64_t offset = 0;;) {
        if (held == capacity) { // a line longer than the buffer
            auto larger = std::make_unique_for_overwrite<char[]>(capacity * 2);
            std::memcpy(larger.get(), buffer.get(), held);
            buffer = std::move(larger);
            capacity *= 2;
        }
        const ssize_t got = ::pread(file, buffer.get() + held, capacity - held, static_cast<off_t>(offset));
        if (got < 0)
            FailSystem();
        if (got == 0)
            break;
        offset += static_cast<std::uint64_t>(got);
        const char* const end = buffer.get() + held + got;
        const char* start = buffer.get();
        for (const char* newline; (newline = static_cast<const char*>(std::memchr(start, '\n', end - start)));
             start = newline + 1)
            visit(std::string_view(start, static_cast<std::size_t>(newline - start)));
        held = static_cast<std::size_t>(end - start);
        std::memmove(buffer.get(), start, held);
    }
}

// For each file the records list, in order: its escaped name, checksum, facts and whether they
// were settled. Older records keep it all in the facts' own lines (a file not settled has none
// that reads); compact ones in the checksum list and the facts file side by side. False when those
// two do not go together (one edited, cut short or planted): what came before the first line that
// does not match was visited.
template <typename Visit> bool ForEachRecord(int list, int facts, bool compact, Visit visit) {
    if (!compact) {
        ForEachLine(facts, [&](std::string_view line) {
            FactsLine parsed;
            if (ParseFactsLine(line, parsed))
                visit(parsed.name, parsed.checksum, parsed.facts, true);
        });
        return true;
    }
    LineReader checksums(list);
    LineReader compact_facts(facts);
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

// Appends escaped names to the list `list` of the records `name`.
void RecordNames(int records, const std::string& name, const char* list,
                 const std::vector<std::string>& relatives) {
    if (relatives.empty())
        return;
    std::string text;
    for (const std::string& relative : relatives)
        text += EscapeName(relative) + '\n';
    const UniqueFd folder = OpenFolderBelow(records, name);
    const UniqueFd file = OpenRegularFile(folder.get(), list, O_WRONLY | O_APPEND | O_CREAT, 0664);
    WriteAll(file.get(), text);
    if (::fsync(file.get()) != 0)
        FailSystem();
}

// The names of the list `list` of the records `name` as keys, sorted, each once; none when there is
// no such list.
std::vector<NameKey> ListedNames(int records, const std::string& name, const char* list) {
    std::vector<NameKey> names;
    try {
        const UniqueFd folder = OpenFolderBelow(records, name);
        const UniqueFd file = OpenRegularFile(folder.get(), list, O_RDONLY);
        ForEachLine(file.get(), [&](std::string_view line) { names.push_back(KeyOfEscaped(line)); });
    } catch (const std::system_error&) {
        return {};
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The number a one-line file of the records `name` holds; nothing when it holds none, or when
// `trusted` and an account other than the program's wrote it.
template <typename Number>
std::optional<Number> RecordedNumber(int records, const std::string& name, const char* file, bool trusted) {
    try {
        const UniqueFd folder = OpenFolderBelow(records, name);
        const UniqueFd opened = OpenRegularFile(folder.get(), file, O_RDONLY);
        struct stat info {};
        char text[32] = {};
        if (::fstat(opened.get(), &info) != 0 || (trusted && !TrustedAccount(info.st_uid)))
            return std::nullopt;
        const ssize_t length = ::read(opened.get(), text, sizeof(text) - 1);
        Number number = 0;
        if (length > 1 && text[length - 1] == '\n' && ParseNumber(std::string_view(text, length - 1), number))
            return number;
    } catch (const std::system_error&) {
    }
    return std::nullopt;
}

} // namespace

FileFacts FileFacts::Of(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_size), Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim),
            static_cast<std::uint64_t>(info.st_ino), static_cast<std::uint64_t>(info.st_dev)};
}

std::string EscapeName(const std::string& name) {
    std::string escaped;
    escaped.reserve(name.size());
    for (const char character : name) {
        if (character == '\\')
            escaped += "\\\\";
        else if (character == '\n')
            escaped += "\\n";
        else if (character == '\r')
            escaped += "\\r";
        else
            escaped += character;
    }
    return escaped;
}

RecordsWriter::RecordsWriter(int records, const std::string& name, std::uint64_t folder_inode) {
    const std::atomic<bool> never{false};
    RemoveTree(records, name, never);
    if (::mkdirat(records, name.c_str(), 0755) != 0)
        FailSystem();
    folder_ = OpenFolderBelow(records, name);
    ShareWithGroup(records, folder_.get());
    list_ = CreateFile(folder_.get(), kChecksumList);
    CompressWhereTheDiskCan(list_.get());
    const UniqueFd facts = CreateFile(folder_.get(), kFacts);
    facts_ = std::make_unique<CompressedWriter>(facts.get());
    facts_text_ = kFactsHeader;
    const UniqueFd identity = CreateFile(folder_.get(), kFolder);
    WriteAll(identity.get(), std::to_string(folder_inode) + '\n');
    if (::fsync(identity.get()) != 0)
        FailSystem();
}

RecordsWriter::~RecordsWriter() = default;

void RecordsWriter::Add(const std::string& relative, const FileFacts& facts, const Checksum& checksum,
                        bool settled) {
    const std::string escaped = EscapeName(relative);
    const std::string hex = Hex(checksum);
    const std::lock_guard lock(lock_);
    Append(escaped, hex, facts, settled);
}

void RecordsWriter::AddRecorded(std::string_view escaped, std::string_view hex, const FileFacts& facts,
                                bool settled) {
    const std::lock_guard lock(lock_);
    Append(escaped, hex, facts, settled);
}

void RecordsWriter::AddPieceSums(std::string_view escaped, const PieceSums& sums) {
    const std::string line = PieceSumsLine(escaped, sums);
    const std::lock_guard lock(lock_);
    const UniqueFd file = CreateFile(folder_.get(), PiecesFileName(escaped).c_str());
    CompressedWriter text(file.get());
    text.Write(kPiecesHeader);
    text.Write(line);
    text.Finish();
}

bool RecordsWriter::LinkPieceSums(int earlier, const std::string& name, std::uint64_t inode,
                                  std::string_view escaped) {
    const std::string linked_name = PiecesFileName(escaped);
    const std::lock_guard lock(lock_);
    const int folder = folder_.get();
    if (::linkat(earlier, name.c_str(), folder, linked_name.c_str(), 0) != 0)
        return false;
    // The earlier records are the group's: a file put in that name's place since it was read is not
    // the checksums that were trusted.
    struct stat linked {};
    if (::fstatat(folder, linked_name.c_str(), &linked, AT_SYMLINK_NOFOLLOW) == 0 &&
        static_cast<std::uint64_t>(linked.st_ino) == inode)
        return true;
    ::unlinkat(folder, linked_name.c_str(), 0);
    return false;
}

void RecordsWriter::Append(std::string_view escaped, std::string_view hex, const FileFacts& facts,
                           bool settled) {
    // sha256sum marks a line whose name it escaped with a leading backslash.
    if (escaped.find('\\') != std::string_view::npos)
        list_text_ += '\\';
    list_text_.append(hex).append("  ").append(escaped) += '\n';
    facts_text_ += encoder_.Line(escaped, facts, settled);
    if (list_text_.size() + facts_text_.size() >= kFlushAt)
        Flush();
}

void RecordsWriter::Flush() {
    WriteAll(list_.get(), list_text_);
    facts_->Write(facts_text_);
    list_text_.clear();
    facts_text_.clear();
}

void RecordsWriter::Finish() {
    const std::lock_guard lock(lock_);
    Flush();
    facts_->Finish();
    // Nothing of ours stays open in the records: some filesystems (FUSE, network shares) cannot
    // remove or replace a folder holding an open file.
    list_.reset();
    facts_.reset();
    folder_.reset();
}

std::optional<std::uint64_t> RecordedFolder(int records, const std::string& name) {
    return RecordedNumber<std::uint64_t>(records, name, kFolder, false);
}

void SealBackup(int records, const std::string& name) {
    const UniqueFd folder = OpenFolderBelow(records, name);
    ::unlinkat(folder.get(), kNewSeal, 0);
    const UniqueFd seal(
        ::openat(folder.get(), kNewSeal, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    struct stat made {};
    if (!seal || ::fstat(seal.get(), &made) != 0)
        FailSystem();
    // The new file's own change time is the disk's clock now, later than any change before it.
    const std::string text = std::to_string(Nanoseconds(made.st_ctim)) + '\n';
    if (::write(seal.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::fsync(seal.get()) != 0 || ::renameat(folder.get(), kNewSeal, folder.get(), kSeal) != 0)
        FailSystem();
}

std::optional<std::int64_t> BackupSeal(int records, const std::string& name) {
    return RecordedNumber<std::int64_t>(records, name, kSeal, true);
}

NameKey NameKey::Of(const std::string& relative) { return KeyOfEscaped(EscapeName(relative)); }

void PreviousRecords::Load(int records, const std::string& name) {
    entries_.clear();
    piece_sums_.clear();
    folder_.reset();
    defects_ = 0;
    // Without a seal nothing tells that the backup's copies are still what it wrote.
    seal_ = BackupSeal(records, name);
    if (!seal_)
        return;
    // The files a verification found damaged, and those whose copies changed after the backup was
    // sealed, are left out: nothing is linked to them.
    const std::vector<NameKey> damaged = ListedNames(records, name, kDefects);
    const std::vector<NameKey> altered = ListedNames(records, name, kAltered);
    defects_ = damaged.size();
    const auto left_out = [&](std::string_view escaped) {
        if (damaged.empty() && altered.empty())
            return false;
        const NameKey key = KeyOfEscaped(escaped);
        return std::binary_search(damaged.begin(), damaged.end(), key) ||
               std::binary_search(altered.begin(), altered.end(), key);
    };
    try {
        const UniqueFd folder = OpenFolderBelow(records, name);
        try {
            facts_ = OpenRegularFile(folder.get(), kFacts, O_RDONLY);
            compact_ = true;
        } catch (const std::system_error& error) {
            if (error.code().value() != ENOENT)
                throw;
            facts_ = OpenRegularFile(folder.get(), kOldFacts, O_RDONLY);
            compact_ = false;
        }
        if (compact_)
            list_ = OpenRegularFile(folder.get(), kChecksumList, O_RDONLY);
        // Read twice: once to count the lines, so the table is made at its size at once.
        std::size_t lines = 0;
        ForEachLine(compact_ ? list_.get() : facts_.get(), [&](std::string_view) { ++lines; });
        entries_.reserve(lines);
        std::string bytes;
        const bool whole = ForEachRecord(
            list_.get(), facts_.get(), compact_,
            [&](std::string_view escaped, std::string_view, const FileFacts& facts, bool settled) {
                if (settled && !left_out(escaped))
                    entries_.push_back(KeyOfNameAndFacts(escaped, facts, bytes));
            });
        // Facts that do not go with the checksum list may be another file's: none is trusted.
        if (!whole) {
            entries_.clear();
            return;
        }
        LoadOldPiecesFile(folder.get(), left_out);
        LoadPiecesFiles(folder.get(), left_out);
    } catch (const std::system_error&) {
        entries_.clear();
        return;
    }
    std::sort(entries_.begin(), entries_.end());
}

void PreviousRecords::LoadOldPiecesFile(int folder, const std::function<bool(std::string_view)>& left_out) {
    try {
        const UniqueFd file = OpenRegularFile(folder, kOldPieces, O_RDONLY);
        // Written by another account of the operators' group, which may write in the records,
        // it could make the next copy keep pieces that changed: none is trusted.
        struct stat info {};
        if (::fstat(file.get(), &info) != 0 || !TrustedAccount(info.st_uid))
            return;
        LineReader lines(file.get());
        std::string line;
        if (!lines.Next(line) || !line.starts_with('#'))
            return;
        while (lines.Next(line)) {
            PieceSums sums;
            std::string_view escaped;
            // A line that does not read may be the end of a file cut short: none is trusted.
            if (!ParsePieceSumsLine(line, sums, escaped)) {
                piece_sums_.clear();
                return;
            }
            if (!left_out(escaped))
                piece_sums_[KeyOfEscaped(escaped)] = {std::move(sums), {}, 0};
        }
    } catch (const std::system_error&) {
        piece_sums_.clear(); // none, or unreadable: large files are copied whole
    }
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
                const UniqueFd file = OpenRegularFile(folder_.get(), name, O_RDONLY);
                struct stat info {};
                if (::fstat(file.get(), &info) != 0 || !TrustedAccount(info.st_uid))
                    continue;
                LineReader lines(file.get());
                std::string header;
                std::string line;
                PieceSums sums;
                std::string_view escaped;
                if (!lines.Next(header) || !header.starts_with('#') || !lines.Next(line) ||
                    !ParsePieceSumsLine(line, sums, escaped) || lines.Next(header) || left_out(escaped))
                    continue;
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

void RecordDefects(int records, const std::string& name, const std::vector<std::string>& relatives) {
    RecordNames(records, name, kDefects, relatives);
}

void RecordAltered(int records, const std::string& name, const std::vector<std::string>& relatives) {
    RecordNames(records, name, kAltered, relatives);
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
    ForEachRecord(list_.get(), facts_.get(), compact_,
                  [&](std::string_view escaped, std::string_view hex, const FileFacts& facts, bool settled) {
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
