#pragma once

#include "posix/system_reason.h"
#include "store/backup_records.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace platform {

// The files of a backup's records folder, shared by their writer and their readers (see
// RecordsWriter for what each holds).
inline constexpr const char* kChecksumList = "SHA256SUMS";
inline constexpr const char* kFacts = "fatos.gz";
inline constexpr const char* kFolderIdentity = "pasta";
inline constexpr const char* kDefects = "defeitos";  // one escaped name a line
inline constexpr const char* kAltered = "alterados"; // the same
inline constexpr const char* kSeal = "selo";         // the seal's moment in nanoseconds
inline constexpr const char* kFormat = "formato";    // the generation of the records, below
inline constexpr const char* kEntries = "entradas.gz";
inline constexpr const char* kBackupIdentity = "identidade";
inline constexpr const char* kVerification = "verificacao"; // its last verification, as a history

// The generations of a backup's records. Records without `formato` are of the first three, told
// apart by the files they have:
//   1  `fatos`, each file's facts and checksum on a whole line (see records_older.h)
//   2  `fatos.gz` line for line with SHA256SUMS; `pedacos.gz`, every large file's piece checksums
//   3  as 2, with `pedacos.<key>.gz`, a file for each large file
//   4  as 3, with `formato`, which says so
//   5  as 4, with `entradas.gz` (each entry's kind, mode, owner and a link's target),
//      `identidade`, `defeitos` and `alterados` always beside `selo`, and `verificacao` once verified
inline constexpr int kRecordsFormat = 5;
// The oldest generation with `formato`: from it on, a backup's records say what they hold.
inline constexpr int kFirstStatedFormat = 4;

// Each large file's piece checksums: "pedacos.<its name's key in hexadecimal>.gz".
std::string PiecesFileName(std::string_view escaped);
bool IsPiecesFileName(std::string_view name);
inline constexpr const char* kPiecesHeader =
    "# tamanho modificação(ns) somas-dos-pedaços (XXH3-128, 16 bytes cada, um a cada 64 KiB)  nome\n";

NameKey KeyOfEscaped(std::string_view escaped);

// A line of `entradas.gz`: "<kind> <mode, octal> <owner> <group> <name>", the data folder itself
// named ".", a link's line ending in a tab and its target; names and targets escaped as the
// checksum list escapes them, and a tab as \t.
inline constexpr const char* kEntriesHeader = "# tipo (d pasta, f arquivo, l atalho) permissões dono grupo "
                                              "nome, e o destino de um atalho depois de uma tabulação\n";
std::string EntryLine(const RecordedEntry& entry, const std::string& relative);
// False for a line that is not one.
bool ParseEntryLine(std::string_view line, RecordedEntry& entry, std::string& relative);

// A file's name and facts as one key: another name, or facts that differ in any field, give
// another key, short of a coincidence of two independent 64-bit hashes.
NameKey KeyOfNameAndFacts(std::string_view escaped, const FileFacts& facts, std::string& bytes);

template <typename Number> bool ParseNumber(std::string_view text, Number& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

// For each line of an open file, in order. Lines are handed out of the buffer they are read into,
// which is kept small: fresh memory costs a page fault a page. Throws std::system_error.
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

// Opens the file `name` of an open records folder to read it, only when the program's own account,
// the superuser or the service's wrote it: a file another account planted is never read as the
// program's records (kWrittenByAnother). Throws std::system_error.
UniqueFd OpenTrustedRecord(int folder, const std::string& name);

// The number a one-line file of an open records folder holds; nothing when it holds none, or
// when `trusted` and an account other than the program's wrote it.
std::optional<std::uint64_t> RecordedNumber(int folder, const char* file, bool trusted);

} // namespace platform
