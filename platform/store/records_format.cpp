/*
 * Builds and reads the small pieces of text and the keys that a backup's records are made of.
 * Names are escaped first, so that one fits on a line, and the keys are hashes of the escaped
 * form; a large file's pieces file is named by such a key. EntryLine and ParseEntryLine are each
 * other's inverse for the lines of entries. The last two functions open a record, checking its
 * owner where asked, and read a single number from it.
 */
#include "store/records_format.h"

#include "posix/open_below.h"
#include "posix/system_reason.h"
#include "posix/times.h"
#include "store/backup_layout.h"
#include "store/facts_format.h"

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace platform {

FileFacts FileFacts::Of(const struct stat& info) {
    // Filled by position, so the order must stay that of FileFacts' members: size, modified,
    // changed, inode, device.
    return {static_cast<std::uint64_t>(info.st_size), Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim),
            static_cast<std::uint64_t>(info.st_ino), static_cast<std::uint64_t>(info.st_dev)};
}

std::string EscapeName(const std::string& name) {
    std::string escaped;
    escaped.reserve(name.size());
    for (const char character : name) {
        // The backslash is doubled so that a name holding a real backslash and an "n" doesn't read
        // back as a line end.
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

NameKey KeyOfEscaped(std::string_view escaped) {
    // PiecesFileName puts both hashes into a file's name on disk, so a change to either gives the
    // same large file another name there.
    return {std::hash<std::string_view>()(escaped), Fnv(escaped)};
}

// Takes the plain name; one already escaped goes to KeyOfEscaped, as escaping it twice would give
// another key.
NameKey NameKey::Of(const std::string& relative) { return KeyOfEscaped(EscapeName(relative)); }

NameKey KeyOfNameAndFacts(std::string_view escaped, const FileFacts& facts, std::string& bytes) {
    // The facts go last at a fixed length, so no two (name, facts) pairs run to the same bytes.
    const std::uint64_t fields[] = {facts.size, static_cast<std::uint64_t>(facts.modified),
                                    static_cast<std::uint64_t>(facts.changed), facts.inode, facts.device};
    // The caller's buffer is overwritten but keeps its capacity, so calls in a row needn't
    // allocate each time.
    bytes.assign(escaped);
    bytes.append(reinterpret_cast<const char*>(fields), sizeof fields);
    return KeyOfEscaped(bytes);
}

namespace {

constexpr std::string_view kPiecesPrefix = "pedacos.";
constexpr std::string_view kPiecesSuffix = ".gz";

} // namespace

std::string PiecesFileName(std::string_view escaped) {
    // Named by its name's key, so that no name, however long, makes a name too long.
    const NameKey key = KeyOfEscaped(escaped);
    // Two numbers of 16 digits and the closing null. The zero padding keeps the length fixed,
    // which IsPiecesFileName relies on.
    char hex[33];
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(key.first),
                  static_cast<unsigned long long>(key.second));
    return std::string(kPiecesPrefix).append(hex).append(kPiecesSuffix);
}

bool IsPiecesFileName(std::string_view name) {
    // The length tells these names, 8 + 32 + 3 = 43 characters, from "pedacos.gz", which has the
    // same beginning and end. The 32 in the middle are not checked to be digits.
    return name.size() == kPiecesPrefix.size() + 32 + kPiecesSuffix.size() &&
           name.starts_with(kPiecesPrefix) && name.ends_with(kPiecesSuffix);
}

namespace {

// A name or a link's target on a line of `entradas.gz`: escaped as the checksum list escapes it,
// and a tab too, which ends the name.
std::string EscapeField(const std::string& text) {
    std::string escaped;
    // EscapeName leaves tabs alone and has doubled the backslashes by now, so the "\t" added here
    // can't be confused with one from the name.
    for (const char character : EscapeName(text)) {
        if (character == '\t')
            escaped += "\\t";
        else
            escaped += character;
    }
    return escaped;
}

bool UnescapeField(std::string_view text, std::string& plain) {
    plain.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            plain += text[i];
            continue;
        }
        // A backslash at the end escapes nothing, so the text is refused; `plain` then holds what
        // came before it.
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case '\\':
            plain += '\\';
            break;
        case 'n':
            plain += '\n';
            break;
        case 'r':
            plain += '\r';
            break;
        case 't':
            plain += '\t';
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

std::string EntryLine(const RecordedEntry& entry, const std::string& relative) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%c %o %u %u ", static_cast<char>(entry.kind), entry.mode,
                  entry.owner, entry.group);
    // The data folder's own path is empty, and an empty name would be refused on reading, hence
    // the ".".
    std::string line = numbers + (relative.empty() ? std::string(".") : EscapeField(relative));
    if (entry.kind == RecordedEntry::Kind::Link)
        line += '\t' + EscapeField(entry.target);
    return line + '\n';
}

bool ParseEntryLine(std::string_view line, RecordedEntry& entry, std::string& relative) {
    std::string_view fields[4];
    // Only the first four spaces separate fields; what is left of the line is the name, spaces
    // included.
    for (std::string_view& field : fields) {
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos)
            return false;
        field = line.substr(0, space);
        line.remove_prefix(space + 1);
    }
    if (fields[0].size() != 1 || !ParseNumber(fields[2], entry.owner) || !ParseNumber(fields[3], entry.group))
        return false;
    // Base 8, unlike ParseNumber: "755" becomes 493. The limit admits the permission bits with
    // set-user-ID, set-group-ID and sticky, and nothing above them.
    const auto [end, error] =
        std::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), entry.mode, 8);
    if (error != std::errc() || end != fields[1].data() + fields[1].size() || entry.mode > 07777)
        return false;
    // Any character passes the cast; the switch below refuses those that are no kind.
    entry.kind = static_cast<RecordedEntry::Kind>(fields[0].front());
    // Tabs within names are escaped, so a raw one can only be the separator before a link's
    // target.
    const std::size_t tab = line.find('\t');
    entry.target.clear();
    switch (entry.kind) {
    case RecordedEntry::Kind::Link:
        if (tab == std::string_view::npos || !UnescapeField(line.substr(tab + 1), entry.target))
            return false;
        line = line.substr(0, tab);
        break;
    case RecordedEntry::Kind::Folder:
    case RecordedEntry::Kind::File:
        if (tab != std::string_view::npos)
            return false;
        break;
    default:
        return false;
    }
    if (line == ".") {
        relative.clear();
        return true;
    }
    return !line.empty() && UnescapeField(line, relative);
}

UniqueFd OpenTrustedRecord(int folder, const std::string& name) {
    UniqueFd opened = OpenRegularFile(folder, name, O_RDONLY);
    // Asked of the open descriptor and not of the name, so the owner checked is that of the very
    // file that will be read.
    struct stat info {};
    if (::fstat(opened.get(), &info) != 0)
        FailSystem();
    if (!TrustedAccount(info.st_uid))
        throw std::system_error(kWrittenByAnother, std::generic_category());
    return opened;
}

std::optional<std::uint64_t> RecordedNumber(int folder, const char* file, bool trusted) {
    try {
        const UniqueFd opened =
            trusted ? OpenTrustedRecord(folder, file) : OpenRegularFile(folder, file, O_RDONLY);
        char text[32] = {};
        const ssize_t length = ::read(opened.get(), text, sizeof(text) - 1);
        std::uint64_t number = 0;
        // The line end shows that the number is complete: "12" without it gives nothing. The
        // buffer takes 31 bytes, enough for the 20 digits of the largest number and the line end.
        if (length > 1 && text[length - 1] == '\n' && ParseNumber(std::string_view(text, length - 1), number))
            return number;
    } catch (const std::system_error&) {
    }
    // Reached also when opening throws, so a missing file and one refused for its owner look the
    // same to the caller.
    return std::nullopt;
}

} // namespace platform
