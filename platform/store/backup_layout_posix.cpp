/*
 * Maps backup folders to dates, decides which backups may be relied on, and shares the records
 * with the destination's group. A folder name becomes a yyyymmdd number, and that number drives
 * the calendar check, the refusal of future dates and the newest-first order. Trust also needs a
 * real folder both in the destination and in the records, each owned by an accepted account. Group
 * sharing starts from the destination's setgid bit: without it, nothing is changed. Apart from the
 * service account, which is looked up once per process, no state is kept here.
 */
#include "posix/open_below.h"
#include "store/backup_layout.h"
#include "store/backup_store.h"

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Gives -1 for anything but digits, which the callers' "less than 1" checks then refuse. Nothing
// guards against overflow, so pass only short pieces, such as the two or four digits of a date.
int Digits(std::string_view text) {
    int value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9')
            return -1;
        value = value * 10 + (digit - '0');
    }
    return value;
}

// Today's local date as yyyymmdd, as backups are named.
int Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0: 5 March 2024 is held as 124, 2, 5 and gives
    // 20240305.
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

} // namespace

std::optional<uid_t> ServiceAccount() {
    // Looked up once: asked for each copy a backup links, the accounts' database would be read as often.
    static const std::optional<uid_t> account = [] {
        passwd entry{};
        passwd* found = nullptr;
        char buffer[1024];
        // An unknown account is reported as success with a null result, so both must be tested.
        // Either outcome is kept for the life of the process.
        if (::getpwnam_r(GB_USUARIO_SERVICO, &entry, buffer, sizeof(buffer), &found) != 0 || found == nullptr)
            return std::optional<uid_t>();
        return std::optional<uid_t>(found->pw_uid);
    }();
    return account;
}

// An empty optional equals no uid, so where the service account does not exist only root passes.
bool WritesForTheService() { return ::geteuid() == 0 || ServiceAccount() == ::geteuid(); }

bool TrustedAccount(uid_t owner) { return owner == ::geteuid() || owner == 0 || ServiceAccount() == owner; }

void ShareWithGroup(int parent, int made, bool group_writes) {
    struct stat outer {
    }, inner{};
    if (::fstat(parent, &outer) != 0 || ::fstat(made, &inner) != 0)
        return;
    // The parent's setgid bit is what marks it as shared, and another account's folder is left
    // alone even when root runs this.
    if ((outer.st_mode & S_ISGID) == 0 || inner.st_uid != ::geteuid())
        return;
    // A folder made before its parent was the group's keeps the group it was made with; one that
    // cannot be given to the parent's group is not opened to its own.
    if (inner.st_gid != outer.st_gid && ::fchown(made, static_cast<uid_t>(-1), outer.st_gid) != 0)
        return;
    // With group_writes, a folder of mode 0755 becomes 02775; without it, 0777 becomes 02755, as
    // write is first taken from group and others.
    const mode_t group = group_writes ? S_IRWXG : S_IRGRP | S_IXGRP;
    // Unshared, the folder stays its maker's; the group's next run says what it cannot write.
    (void)::fchmod(made, ((inner.st_mode & 07777) & ~S_IWGRP & ~S_IWOTH) | S_ISGID | group);
}

void ShareRecordsWithGroup(int destination, int records) {
    struct stat outer {};
    if (::fstat(destination, &outer) != 0 || (outer.st_mode & S_ISGID) == 0)
        return;
    // A destination its group may only read keeps its records so as well.
    ShareWithGroup(destination, records, (outer.st_mode & S_IWGRP) != 0);
    try {
        FolderListing listing(records);
        while (const char* entry = listing.Next()) {
            struct stat info {};
            // Links are examined themselves, not followed; being neither folder nor regular file,
            // they are left untouched.
            if (::fstatat(records, entry, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != ::geteuid())
                continue;
            // Subfolders get group reading but never writing, and are not descended into. The
            // temporary descriptor stays open until the call returns.
            if (S_ISDIR(info.st_mode))
                ShareWithGroup(records, OpenFolderBelow(records, entry).get(), false);
            // What cannot be given to the group stays as it is; the run that writes it says why.
            else if (S_ISREG(info.st_mode) && info.st_gid != outer.st_gid &&
                     ::fchownat(records, entry, static_cast<uid_t>(-1), outer.st_gid, AT_SYMLINK_NOFOLLOW) !=
                         0)
                continue;
        }
    } catch (const std::system_error&) {
        // What cannot be read stays as it is; the run that needs it says why.
    }
}

std::string PermissionAdvice(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path place = std::filesystem::absolute(folder, error);
    struct stat info {};
    // Climbs to the nearest ancestor that exists, leaving its facts in info: if only /a exists of
    // /a/b/c, the group compared below is that of /a. The last test stops the climb at the root.
    while (!place.empty() && ::stat(place.c_str(), &info) != 0 && place != place.parent_path())
        place = place.parent_path();
    group entry{};
    group* found = nullptr;
    char buffer[4096];
    const bool operators = ::getgrnam_r(GB_GRUPO_OPERADORES, &entry, buffer, sizeof(buffer), &found) == 0 &&
                           found != nullptr && found->gr_gid == info.st_gid;
    return operators
               ? "Escolha outra pasta, ou peça a quem cuida da instalação para incluir o seu usuário no "
                 "grupo «" GB_GRUPO_OPERADORES "», que pode gravar na pasta de backup."
               : "Escolha uma pasta em que o seu usuário possa gravar.";
}

// A link to a folder does not count as one, and a failed lookup also gives false.
bool IsFolder(int parent, const std::string& name) {
    struct stat info {};
    return ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

BackupPlace BackupPlace::Of(const std::filesystem::path& backup) {
    // A trailing slash leaves no filename, so "/mnt/b/05.03.2024/" is first cut to
    // "/mnt/b/05.03.2024". A bare name gets "." as its folder.
    const std::filesystem::path named = backup.has_filename() ? backup : backup.parent_path();
    const std::filesystem::path folder = named.parent_path();
    return {folder.empty() ? "." : folder, named.filename().string()};
}

std::filesystem::path RecordsFolder(const std::filesystem::path& destination_folder) {
    return destination_folder / kRecordsFolderName;
}

std::filesystem::path JournalFile(const std::filesystem::path& destination_folder) {
    return RecordsFolder(destination_folder) / kJournalName;
}

// EnclosingBackup passes an empty name here and to AsideName to learn what to strip, so both must
// go on adding only a suffix.
std::string StagingName(const std::string& backup) { return backup + ".incompleto"; }

std::string AsideName(const std::string& backup) { return backup + ".anterior"; }

// Reads dd.mm.yyyy into a number that sorts by date: "05.03.2024" gives 20240305.
std::optional<int> BackupDate(std::string_view name) {
    if (name.size() != 10 || name[2] != '.' || name[5] != '.')
        return std::nullopt;
    const int day = Digits(name.substr(0, 2));
    const int month = Digits(name.substr(3, 2));
    const int year = Digits(name.substr(6, 4));
    // The month must be checked before it indexes kDays below.
    if (day < 1 || month < 1 || month > 12 || year < 1)
        return std::nullopt;
    // A date the calendar has: 31.02 or 29.02 of a common year names no day.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap))
        return std::nullopt;
    return year * 10000 + month * 100 + day;
}

std::optional<std::filesystem::path> EnclosingBackup(const std::filesystem::path& folder) {
    std::error_code error;
    // Resolves links, so a path that reaches a backup through a link is recognised too.
    std::filesystem::path whole = std::filesystem::weakly_canonical(folder, error);
    if (error)
        whole = std::filesystem::absolute(folder, error).lexically_normal();
    for (std::filesystem::path inner = whole; inner.has_relative_path(); inner = inner.parent_path()) {
        std::string name = inner.filename().string();
        if (name == kRecordsFolderName)
            return inner;
        // "05.03.2024.incompleto" is thus tested as "05.03.2024", while the path returned keeps
        // its suffix.
        for (const std::string& suffix : {StagingName(""), AsideName("")})
            if (name.ends_with(suffix))
                name.resize(name.size() - suffix.size());
        // A date-like name is not enough: the records folder must lie beside it, or any folder
        // named after a day would be taken for a backup.
        if (BackupDate(name) && std::filesystem::is_directory(RecordsFolder(inner.parent_path()), error))
            return inner;
    }
    return std::nullopt;
}

bool BackupStoreView::Trusted(const std::string& name) const {
    // Parsing first also confines the name to digits and two dots, so it cannot lead outside the
    // two folders looked in below. Today's own backup is accepted.
    const auto date = BackupDate(name);
    if (!date || *date > Today())
        return false;
    struct stat backup {
    }, recorded{};
    return HasRecords() && ::fstatat(Folder(), name.c_str(), &backup, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(backup.st_mode) &&
           ::fstatat(Records(), name.c_str(), &recorded, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(recorded.st_mode) && TrustedAccount(backup.st_uid) && TrustedAccount(recorded.st_uid);
}

std::vector<std::string> BackupStoreView::TrustedBackups() const {
    std::vector<std::pair<int, std::string>> dated;
    if (!HasRecords())
        return {};
    FolderListing listing(Folder());
    while (const char* entry = listing.Next()) {
        const std::string name = entry;
        if (const auto date = BackupDate(name); date && Trusted(name))
            dated.emplace_back(*date, name);
    }
    // Pairs compare by date first, so descending order puts the newest backup at the front, which
    // NewestBackup relies on.
    std::sort(dated.begin(), dated.end(), std::greater<>());
    std::vector<std::string> names;
    for (auto& [date, name] : dated)
        names.push_back(std::move(name));
    return names;
}

std::string BackupStoreView::NewestBackup() const {
    const std::vector<std::string> trusted = TrustedBackups();
    return trusted.empty() ? std::string() : trusted.front();
}

} // namespace platform
