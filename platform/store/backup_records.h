#pragma once

#include "posix/unique_fd.h"
#include "store/facts_format.h"
#include "store/piece_sums.h"
#include "store/sha256.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace platform {

// What tells that a file of the data folder has not changed since it was copied.
struct FileFacts {
    std::uint64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since 1970
    std::int64_t changed = 0;  // the status change time: moves with any write, even one that
                               // restores the modification time
    std::uint64_t inode = 0;
    std::uint64_t device = 0;

    static FileFacts Of(const struct stat& info);
    bool operator==(const FileFacts&) const = default;
};

// Escapes a name for a checksum list line the way `sha256sum` does: backslash, new line and
// carriage return become \\, \n and \r.
std::string EscapeName(const std::string& name);

// What a backup's records keep of each entry besides a file's bytes: its kind, the mode and owner
// it had in the data folder (which the backup's own disk may not keep: exFAT keeps none), and a
// link's target, which the restore and the verification hold the backup's links to.
struct RecordedEntry {
    enum class Kind : char { Folder = 'd', File = 'f', Link = 'l' };
    Kind kind = Kind::File;
    std::uint32_t mode = 0; // permission and special bits
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::string target; // a link's
    bool operator==(const RecordedEntry&) const = default;
};

// A backup's records, written as it is built, in a folder of the records folder named after it:
//   formato     the generation of the records (see records_format.h), so a reader knows what it
//               reads
//   SHA256SUMS  the checksum list, which `sha256sum -c` reads in the backup's folder
//   fatos.gz    the facts of each file, for the next backup's change test: compact, gzip-
//               compressed, a line for each line of the checksum list
//   pedacos.<key>.gz  where the disk shares blocks between files, the checksums of each piece of
//               a large file's copy (see PieceSums), gzip-compressed, a file for each large file,
//               named by its name's key: that of a file that has not changed is a link to the
//               earlier backup's, so a day costs only the changed files' checksums
//   pasta       the inode number of the backup's folder, which tells after a crash which folder
//               the records describe
//   identidade  a number drawn for this backup alone: the history ties a verification to it, as
//               the folder's inode number changes when some disks (exFAT) are mounted again
//   entradas.gz every entry of the backup (folders, files, links; see RecordedEntry), written as
//               the backup is completed
// and, once the backup is whole:
//   selo        its seal (below)
//   defeitos    files a verification found damaged, and
//   alterados   files whose copies changed after the seal: both are copied afresh next time
// Made by BackupStore::StartRecords; shared by the copy's threads.
class RecordsWriter {
public:
    // Starts the records in their open, empty folder, for the backup's folder with this inode
    // number. Throws std::system_error.
    RecordsWriter(UniqueFd folder, std::uint64_t folder_inode);

    // The backup's identity, which its records keep.
    std::uint64_t Identity() const { return identity_; }
    ~RecordsWriter();
    RecordsWriter(const RecordsWriter&) = delete;
    RecordsWriter& operator=(const RecordsWriter&) = delete;

    // Adds a file of the backup. One that changed while it was copied, or whose times were too
    // recent to tell a later write apart (`settled` false), is
    // listed with facts that match nothing, so the next backup copies it again. Throws
    // std::system_error.
    void Add(const std::string& relative, const FileFacts& facts, const Checksum& checksum,
             bool settled = true);
    // Adds a file linked to an earlier backup's copy, as that backup recorded it: its escaped name,
    // checksum and facts. Throws std::system_error.
    void AddRecorded(std::string_view escaped, std::string_view hex, const FileFacts& facts, bool settled);
    // Adds the checksums of a large file's pieces. Throws std::system_error.
    void AddPieceSums(std::string_view escaped, const PieceSums& sums);
    // Adds the checksums of the large file `escaped` as a link to the file `name` of an earlier
    // backup's open records folder, if that is still the file with this inode number; false when
    // it cannot be linked (the caller then adds them). Throws std::system_error.
    bool LinkPieceSums(int earlier, const std::string& name, std::uint64_t inode, std::string_view escaped);
    // Adds an entry of the backup (`relative` empty for the data folder itself); entries are added
    // once the copy is whole. Throws std::system_error.
    void AddEntry(const std::string& relative, const RecordedEntry& entry);
    // Writes what is left and closes the records' files; the flush of the whole filesystem that
    // follows puts them on the disk. Throws std::system_error.
    void Finish();

private:
    void Flush();

    void Append(std::string_view escaped, std::string_view hex, const FileFacts& facts, bool settled);

    std::mutex lock_;
    UniqueFd folder_;
    UniqueFd list_;
    std::unique_ptr<CompressedWriter> facts_;
    std::unique_ptr<CompressedWriter> entries_;
    CompactFactsEncoder encoder_;
    std::string list_text_;
    std::string facts_text_;
    std::string entries_text_;
    std::uint64_t identity_ = 0;
};

// A file's name below the backup as two independent hashes: what the records are looked up by,
// in 16 bytes, with no fear of two names being taken for one.
struct NameKey {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    auto operator<=>(const NameKey&) const = default;
    static NameKey Of(const std::string& relative);
};

// A backup's seal: a moment on the destination disk's own clock after which none of the
// backup's copies has had its status changed. Writing a copy, even one that puts its time back,
// and giving it or taking from it a further name both move a file's status change time, which
// no one can set: a copy whose change time is not before the seal is not known to be what the
// backup wrote, and is never linked to again.

// The facts an earlier backup recorded, to tell what has not changed since. Kept compact (16
// bytes a file: a key of the name and the facts together, as two independent hashes); the lines
// themselves are read again, once and in order, to record the files linked to that backup.
class PreviousRecords {
public:
    // Loads what the backup recorded in its open records folder `folder` about its folder, whose
    // inode number is `describes` (nothing where the disk does not keep them); nothing when its
    // records cannot be read, are of a generation this version does not know, describe another
    // folder, or it has no seal or lists (one that an account other than the program's wrote is
    // none).
    void Load(int folder, std::optional<std::uint64_t> describes);
    bool Empty() const { return entries_.empty(); }
    // How many files of that backup a verification found damaged: their facts are not loaded, so
    // they are copied afresh.
    std::size_t Defects() const { return defects_; }
    // Whether the backup recorded these very facts for the file.
    bool Recorded(const std::string& relative, const FileFacts& facts) const;
    // Whether the backup has a seal, and the seal: a copy whose change time is not before it is not
    // linked.
    bool Sealed() const { return seal_.has_value(); }
    std::int64_t Seal() const { return seal_ ? static_cast<std::int64_t>(*seal_) : INT64_MIN; }
    // The checksums of the pieces of the backup's copy of a large file, if it recorded them.
    const PieceSums* PieceSumsOf(const std::string& relative) const;
    // Lets go of the facts once the scan has used them; the lines and pieces' checksums stay.
    void ForgetFacts();

    // Adds to the new records the recorded line (and pieces' checksums) of each of these files
    // (keys sorted); returns the
    // keys it found no line for. Throws std::system_error.
    std::vector<NameKey> CopyRecords(const std::vector<NameKey>& files, RecordsWriter& records) const;
    // Closes the recorded lines' files once they are copied: the records they are in may be
    // replaced.
    void Close();

private:
    // Where a large file's checksums were read: a file of their own, or the one file that older
    // backups kept them all in (no name).
    struct RecordedPieces {
        PieceSums sums;
        std::string file;
        std::uint64_t inode = 0;
    };
    void LoadFacts(int folder, bool known_format, const std::function<bool(std::string_view)>& left_out);
    void LoadPiecesFiles(int folder, const std::function<bool(std::string_view)>& left_out);
    // For each file the records list, in order: its escaped name, checksum, facts and whether they
    // were settled; false when the records do not go together (see records_reader.cpp).
    template <typename Visit> bool ForEachRecord(Visit visit) const;

    std::vector<NameKey> entries_;                 // name and facts, sorted
    std::map<NameKey, RecordedPieces> piece_sums_; // by name
    UniqueFd folder_; // the records' own, for their large files' checksums to be linked
    UniqueFd list_;
    UniqueFd facts_;
    bool compact_ = false; // the facts in the compact file, not in whole lines
    std::size_t defects_ = 0;
    std::optional<std::uint64_t> seal_;
};

} // namespace platform
