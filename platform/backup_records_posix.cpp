/*
 * Writes and reads the records kept beside a backup: a checksum list, a list of file facts, and
 * the inode of the backup's folder. RecordsWriter makes the folder, gathers lines from Add in
 * memory and writes them out in blocks; Finish must follow the last Add to write the rest and sync
 * it. PreviousRecords reads the facts back: Load builds a sorted table of name hashes and line
 * offsets, and Find uses it to reread and check a single line. Both sides escape names alike, so
 * each record stays on one line and names compare in escaped form.
 */
#include "backup_records.h"
#include "copy_plan.h"
#include "open_below.h"
#include "system_reason.h"
#include "tree_removal.h"

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kChecksumList = "SHA256SUMS";
constexpr const char* kFacts = "fatos";
constexpr const char* kFolder = "pasta";
// 1 MiB, counted over both pending texts together.
constexpr std::size_t kFlushAt = 1 << 20;
// The reader needs no special case for this line: its first field is "#", which is not a number,
// so ParseFactsLine rejects it.
constexpr const char* kFactsHeader =
    "# tamanho modificação(ns) alteração(ns) inode dispositivo sha256 caminho\n";

// write may take just part of the text, so the loop goes on from what was accepted; a call
// interrupted by a signal is repeated.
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

// O_EXCL makes an existing name an error, even a symbolic link, so nothing already there is
// written through. The constructor therefore starts from a new folder.
UniqueFd CreateFile(int folder, const char* name) {
    UniqueFd file(::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!file)
        FailSystem();
    return file;
}

// Used in memory and not stored in the records: std::hash promises equal results just within one
// run of the program.
std::uint64_t HashOf(std::string_view escaped) { return std::hash<std::string_view>()(escaped); }

// The whole text has to be the number: an empty field, "-", "12x" and a value too large for the
// type all fail.
template <typename Number> bool ParseNumber(std::string_view text, Number& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

// A facts line: its fields and its (escaped) name; false for a line that is not one, or that
// stands for a file copied while it changed.
struct FactsLine {
    FileFacts facts;
    // Both views point into the line that was parsed and are valid while that text is unchanged.
    std::string_view checksum;
    std::string_view name;
};

// Six fields are cut at single spaces and the rest is the name, which may itself hold spaces: "5
// 10 11 7 2 ab my file" gives size 5, checksum "ab" and name "my file". The checksum is not
// decoded here; Find does that.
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

// The values are positional: size, modification, change, inode, device.
FileFacts FileFacts::Of(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_size), Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim),
            static_cast<std::uint64_t>(info.st_ino), static_cast<std::uint64_t>(info.st_dev)};
}

// Doubling the backslash keeps names distinct: a line break becomes a backslash and "n", while a
// name that really holds those two characters gets three. An escaped name is longer than the
// original, which is how Add knows that something was escaped.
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
    // Records left under the same name go first, since mkdirat fails on an existing folder. The
    // flag stays false, so this removal is not cancelled.
    RemoveTree(records, name, never);
    if (::mkdirat(records, name.c_str(), 0755) != 0)
        FailSystem();
    folder_ = OpenFolderBelow(records, name);
    list_ = CreateFile(folder_.get(), kChecksumList);
    facts_ = CreateFile(folder_.get(), kFacts);
    facts_text_ = kFactsHeader;
    const UniqueFd identity = CreateFile(folder_.get(), kFolder);
    // The final line break lets RecordedFolder tell a complete number from a truncated one.
    WriteAll(identity.get(), std::to_string(folder_inode) + '\n');
    if (::fsync(identity.get()) != 0)
        FailSystem();
}

void RecordsWriter::Add(const std::string& relative, const FileFacts& facts, const Checksum& checksum,
                        bool settled) {
    // Escaping and hex conversion happen before the lock, so threads wait for one another just
    // while lines are appended or flushed.
    const std::string escaped = EscapeName(relative);
    const std::string hex = Hex(checksum);
    const std::lock_guard lock(lock_);
    // sha256sum marks a line whose name it escaped with a leading backslash.
    if (escaped.size() != relative.size())
        list_text_ += '\\';
    list_text_ += hex + "  " + escaped + '\n';
    // An unsettled file gets "-" as its modification time. That field fails to parse, so Load
    // skips the line and no later lookup finds the file, though its checksum is still listed.
    facts_text_ += std::to_string(facts.size) + ' ' + (settled ? std::to_string(facts.modified) : "-") + ' ' +
                   std::to_string(facts.changed) + ' ' + std::to_string(facts.inode) + ' ' +
                   std::to_string(facts.device) + ' ' + hex + ' ' + escaped + '\n';
    if (list_text_.size() + facts_text_.size() >= kFlushAt)
        Flush();
}

// Add and Finish call this with lock_ already held.
void RecordsWriter::Flush() {
    WriteAll(list_.get(), list_text_);
    WriteAll(facts_.get(), facts_text_);
    list_text_.clear();
    facts_text_.clear();
}

void RecordsWriter::Finish() {
    const std::lock_guard lock(lock_);
    Flush();
    // Syncing the files secures their contents; syncing the folder secures their names in it.
    if (::fsync(list_.get()) != 0 || ::fsync(facts_.get()) != 0 || ::fsync(folder_.get()) != 0)
        FailSystem();
}

std::optional<std::uint64_t> RecordedFolder(int records, const std::string& name) {
    try {
        const UniqueFd folder = OpenFolderBelow(records, name);
        const UniqueFd identity(::openat(folder.get(), kFolder, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
        char text[32] = {};
        // At most 31 bytes are read, enough for the 20 digits of the largest 64-bit number and its
        // line break.
        const ssize_t length = identity ? ::read(identity.get(), text, sizeof(text) - 1) : -1;
        std::uint64_t inode = 0;
        // "123" without a line break is refused, as it may be the start of a longer number; a lone
        // line break is refused too.
        if (length > 1 && text[length - 1] == '\n' && ParseNumber(std::string_view(text, length - 1), inode))
            return inode;
    } catch (const std::system_error&) {
    }
    return std::nullopt;
}

void PreviousRecords::Load(int records, const std::string& name) {
    // Cleared first, so a load that cannot open the records leaves an empty table and Find reports
    // nothing.
    entries_.clear();
    try {
        const UniqueFd folder = OpenFolderBelow(records, name);
        file_.reset(::openat(folder.get(), kFacts, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    } catch (const std::system_error&) {
        return;
    }
    if (!file_)
        return;
    // Read twice: once to count the lines, so the table is made at its size at once.
    std::string buffer(1 << 20, '\0');
    std::size_t lines = 0;
    for (std::uint64_t offset = 0;;) {
        // pread takes its own offset and leaves the file position alone, so the second pass can
        // begin at 0 again.
        const ssize_t got = ::pread(file_.get(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (got <= 0)
            break;
        // Counts the header and unusable lines too, so the reserved size is an upper bound.
        lines += static_cast<std::size_t>(std::count(buffer.data(), buffer.data() + got, '\n'));
        offset += static_cast<std::uint64_t>(got);
    }
    entries_.reserve(lines);
    // Holds the line cut off at the end of a block until the next block completes it.
    std::string pending;
    for (std::uint64_t offset = 0, line_start = 0;;) {
        const ssize_t got = ::pread(file_.get(), buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (got <= 0)
            break;
        pending.append(buffer.data(), static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
        std::size_t start = 0;
        for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
            FactsLine line;
            // The name itself is not kept, just its hash and where its line starts, which keeps
            // the table small for large backups.
            if (ParseFactsLine(std::string_view(pending).substr(start, end - start), line))
                entries_.push_back({HashOf(line.name), line.facts, line_start});
            // Advances for rejected lines as well, or later offsets would be wrong: lines of 10
            // and 20 bytes, breaks included, put the third at 30.
            line_start += end - start + 1;
        }
        pending.erase(0, start);
    }
    // Find's binary search relies on this order.
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return a.name_hash < b.name_hash; });
}

std::optional<PreviousRecords::Recorded> PreviousRecords::Find(const std::string& relative) const {
    const std::string escaped = EscapeName(relative);
    const std::uint64_t hash = HashOf(escaped);
    auto found =
        std::lower_bound(entries_.begin(), entries_.end(), hash,
                         [](const Entry& entry, std::uint64_t value) { return entry.name_hash < value; });
    for (; found != entries_.end() && found->name_hash == hash; ++found) {
        // The whole line, to make sure of the name: two names may share a hash.
        std::string line;
        char piece[8192];
        for (std::uint64_t offset = found->offset; line.find('\n') == std::string::npos;) {
            const ssize_t got = ::pread(file_.get(), piece, sizeof(piece), static_cast<off_t>(offset));
            if (got <= 0)
                break;
            line.append(piece, static_cast<std::size_t>(got));
            offset += static_cast<std::uint64_t>(got);
        }
        // Cuts what was read past the line break. Without one, find gives npos, the minimum is the
        // current size, and the text stays whole.
        line.resize(std::min(line.size(), line.find('\n')));
        FactsLine parsed;
        Recorded recorded;
        // A different name with the same hash, or a line that no longer parses, moves on to the
        // next entry of that hash.
        if (ParseFactsLine(line, parsed) && parsed.name == escaped &&
            ParseHex(std::string(parsed.checksum), recorded.checksum)) {
            recorded.facts = parsed.facts;
            return recorded;
        }
    }
    return std::nullopt;
}

} // namespace platform
