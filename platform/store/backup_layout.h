#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// The destination folder as the program leaves it:
//   dd.mm.yyyy/              a complete backup
//   dd.mm.yyyy.incompleto/   the backup being built, or one that did not complete
//   dd.mm.yyyy.anterior/     an earlier backup of the same day, while a new one takes its place
//   .gerenciador-backup/     the program's records: a folder per backup (its checksum list and
//                            the facts of its source files) and the lock

inline constexpr const char* kRecordsFolderName = ".gerenciador-backup";

// Where a backup is: the folder of the dated backups, and the backup's name there.
struct BackupPlace {
    std::filesystem::path folder;
    std::string name;

    // The backup's own folder, as messages name it.
    std::filesystem::path Path() const { return folder / name; }
    // The place of the backup folder `backup` ("." for a name alone; a separator at its end is
    // not a name).
    static BackupPlace Of(const std::filesystem::path& backup);
};

std::filesystem::path RecordsFolder(const std::filesystem::path& destination_folder);
// The history of a destination, as messages name it: ".gerenciador-backup/historico.tsv".
inline constexpr const char* kJournalName = "historico.tsv";
std::filesystem::path JournalFile(const std::filesystem::path& destination_folder);
std::string StagingName(const std::string& backup);
std::string AsideName(const std::string& backup);

// A destination shared by the operators' group (its folder setgid) keeps the program's records
// folder writable by the whole group, so each operator's backup can add its own records, history
// line and lock; each backup's own records stay writable by their maker alone, so that no other
// member can replace a checksum list or take a list of altered copies away. The folder `made`,
// inside `parent`, gets the parent's group, setgid and the group's read permission, and its write
// permission only with `group_writes`, if this user made it.
void ShareWithGroup(int parent, int made, bool group_writes);

// The destination's records folder and what in it this account made, given to the destination's
// group when the destination is shared (setgid): records an earlier run made before the folder
// was shared (by root, say) must not lock the group's operators out, and the records of each
// backup this account made before are closed to the group's writes.
void ShareRecordsWithGroup(int destination, int records);

// What an operator the system's permissions refused can do about `folder`: join the operators'
// group where the folder (or the nearest one above it that exists) is that group's, else choose
// another folder. A sentence to end a message with.
std::string PermissionAdvice(const std::filesystem::path& folder);

// Whether the entry `name` of the open folder is a folder itself (a link to one is not).
bool IsFolder(int parent, const std::string& name);

// The backup (a dated, staging or aside folder beside a records folder) or the records folder
// that `folder` lies in or is; nothing when it lies in none. A destination there would spoil it.
std::optional<std::filesystem::path> EnclosingBackup(const std::filesystem::path& folder);

// The date of a backup's name "dd.mm.yyyy" as yyyymmdd, to order backups by; nothing for another
// name.
std::optional<int> BackupDate(std::string_view name);

// Whether an account is one whose backups and records are the program's: the running one, the
// superuser, or the scheduled backups' own.
bool TrustedAccount(uid_t owner);

// The scheduled backups' account, where the machine has it.
std::optional<uid_t> ServiceAccount();
// Whether this process writes what is the service's: it runs as the service's account, or as root.
bool WritesForTheService();

} // namespace platform
