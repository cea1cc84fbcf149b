/*
 * Builds the keys and file names of a backup's records and reads back single numbers kept in
 * files. A name goes through EscapeName before it is hashed: the functions that take `escaped` do
 * not escape again, so a raw name with a backslash or line end would give another key.
 */
#include "store/records_format.h"

#include "posix/open_below.h"
#include "posix/times.h"
#include "store/backup_layout.h"
#include "store/facts_format.h"

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

namespace platform {

FileFacts FileFacts::Of(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_size), Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim),
            static_cast<std::uint64_t>(info.st_ino), static_cast<std::uint64_t>(info.st_dev)};
}

std::string EscapeName(const std::string& name) {
    std::string escaped;
    escaped.reserve(name.size());
    for (const char character : name) {
        // The backslash is doubled so that a name holding a backslash and an n stays different
        // from one holding a line end.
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
    return {std::hash<std::string_view>()(escaped), Fnv(escaped)};
}

NameKey NameKey::Of(const std::string& relative) { return KeyOfEscaped(EscapeName(relative)); }

NameKey KeyOfNameAndFacts(std::string_view escaped, const FileFacts& facts, std::string& bytes) {
    // The facts go last at a fixed length, so no two (name, facts) pairs run to the same bytes.
    const std::uint64_t fields[] = {facts.size, static_cast<std::uint64_t>(facts.modified),
                                    static_cast<std::uint64_t>(facts.changed), facts.inode, facts.device};
    // `bytes` is the caller's working buffer: what it held is replaced, and its memory can serve
    // many calls.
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
    char hex[33];
    // Zero padding gives each half 16 digits, so the name has 43 characters, the length
    // IsPiecesFileName expects.
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(key.first),
                  static_cast<unsigned long long>(key.second));
    return std::string(kPiecesPrefix).append(hex).append(kPiecesSuffix);
}

bool IsPiecesFileName(std::string_view name) {
    return name.size() == kPiecesPrefix.size() + 32 + kPiecesSuffix.size() &&
           name.starts_with(kPiecesPrefix) && name.ends_with(kPiecesSuffix);
}

std::optional<std::uint64_t> RecordedNumber(int folder, const char* file, bool trusted) {
    try {
        const UniqueFd opened = OpenRegularFile(folder, file, O_RDONLY);
        struct stat info {};
        char text[32] = {};
        // The owner is asked of the open descriptor, so it is that of the very file read below.
        if (::fstat(opened.get(), &info) != 0 || (trusted && !TrustedAccount(info.st_uid)))
            return std::nullopt;
        const ssize_t length = ::read(opened.get(), text, sizeof(text) - 1);
        std::uint64_t number = 0;
        // Without its new line a number is refused, as "43" may be 4312 cut short. The largest
        // 64-bit number and its new line take 21 bytes, within the 31 read.
        if (length > 1 && text[length - 1] == '\n' && ParseNumber(std::string_view(text, length - 1), number))
            return number;
    } catch (const std::system_error&) {
    }
    return std::nullopt;
}

} // namespace platform
