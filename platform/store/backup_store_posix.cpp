#include "posix/open_below.h"
#include "posix/quoted.h"
#include "posix/system_reason.h"
#include "store/backup_error.h"
#include "store/backup_layout.h"
#include "store/backup_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string AccountName(uid_t account) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(account, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return found->pw_name;
    return "de número " + std::to_string(account) + " (sem nome nesta máquina)";
}

// What stands in the records folder's place in the open destination, when not a folder: "um link
// simbólico para «/etc», do usuário joao"; empty when a folder (or nothing) is there.
std::string InTheWayOfRecords(int destination) {
    struct stat info {};
    if (::fstatat(destination, kRecordsFolderName, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode))
        return {};
    std::string what;
    if (S_ISLNK(info.st_mode)) {
        std::string target(4096, '\0');
        const ssize_t length = ::readlinkat(destination, kRecordsFolderName, target.data(), target.size());
        target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        what = "um link simbólico para " + Quoted(target);
    } else if (S_ISREG(info.st_mode)) {
        what = "um arquivo comum";
    } else if (S_ISFIFO(info.st_mode)) {
        what = "um pipe";
    } else if (S_ISSOCK(info.st_mode)) {
        what = "um socket";
    } else {
        what = "um dispositivo";
    }
    return what + ", do usuário " + AccountName(info.st_uid);
}

// Why a destination whose records folder has something else in its place cannot be used.
std::string RecordsInTheWay(const std::filesystem::path& destination, const std::string& what) {
    return "no lugar da pasta dos registros dos backups, " + Quoted(RecordsFolder(destination)) + ", há " +
           what +
           "; o programa não o segue nem grava através dele: apague-o (ou mova-o para outro lugar) e "
           "faça o backup de novo";
}

// Nothing is made or locked inside a backup or the records: that would spoil them.
void RefuseInsideBackups(const std::filesystem::path& folder) {
    if (const auto backup = EnclosingBackup(folder))
        throw BackupError("A pasta de destino " + Quoted(folder) + " fica dentro do backup " +
                          Quoted(*backup) + ": escolha a pasta onde ficam os backups, não um deles.");
}

// A folder a run needs could not be made: the failure says which folder, why, and what the
// operator can do about it.
BackupError CannotMake(const std::filesystem::path& folder, int code) {
    const bool denied = code == EACCES || code == EPERM;
    return BackupError("Não foi possível criar a pasta " + Quoted(folder) + ": " + SystemReason(code) + ". " +
                       (denied ? PermissionAdvice(folder) : "Escolha outra pasta."));
}

// The records folder below the open destination, made if missing and shared with the
// destination's group; a link or anything else planted in its place is refused, never followed.
// Throws std::system_error.
UniqueFd MakeRecords(int destination) {
    if (::mkdirat(destination, kRecordsFolderName, 0777) != 0 && errno != EEXIST)
        FailSystem();
    UniqueFd records = OpenFolderBelow(destination, kRecordsFolderName);
    ShareRecordsWithGroup(destination, records.get());
    return records;
}

} // namespace

BackupStoreView::Opened BackupStore::OpenForStore(const std::filesystem::path& folder, Missing missing) {
    RefuseInsideBackups(folder);
    std::error_code error;
    if (missing == Missing::Refuse && !std::filesystem::is_directory(folder, error))
        throw BackupError("A pasta de destino " + Quoted(folder) +
                          " não existe: o disco de backup está conectado?");
    std::filesystem::create_directories(folder, error);
    if (error)
        throw CannotMake(folder, error.value());
    Opened opened;
    try {
        opened.folder = OpenFolderBelow(AT_FDCWD, folder.string());
    } catch (const std::system_error& failure) {
        throw BackupError("Não foi possível abrir a pasta de destino " + Quoted(folder) + ": " +
                          SystemReason(failure) + ".");
    }
    const std::filesystem::path records = RecordsFolder(folder);
    try {
        opened.records = MakeRecords(opened.folder.get());
    } catch (const std::system_error& failure) {
        const int code = failure.code().value();
        if (code != ELOOP && code != ENOTDIR)
            throw CannotMake(records, code);
        const std::string what = InTheWayOfRecords(opened.folder.get());
        if (what.empty())
            throw BackupError("Não foi possível abrir " + Quoted(records) + ": " +
                              SystemReason(kNotRegularFile) + ".");
        throw BackupError("A pasta de destino " + Quoted(folder) +
                          " não pode ser usada: " + RecordsInTheWay(folder, what) + ".");
    }
    return opened;
}

BackupStoreView::BackupStoreView(const std::filesystem::path& folder) : path_(folder) {
    try {
        folder_ = OpenFolderBelow(AT_FDCWD, folder.string());
    } catch (const std::system_error& error) {
        missing_ = error.code() == std::errc::no_such_file_or_directory;
        if (!missing_)
            unreadable_ = SystemReason(error);
        return;
    }
    try {
        records_ = OpenFolderBelow(folder_.get(), kRecordsFolderName);
    } catch (const std::system_error& error) {
        records_error_ = error.code().value(); // never backed up here, or something in the way
        if (const std::string what = InTheWayOfRecords(folder_.get()); !what.empty())
            unreadable_ = RecordsInTheWay(folder, what);
    }
}

BackupStoreView::BackupStoreView(const std::filesystem::path& folder, Opened opened)
    : path_(folder), folder_(std::move(opened.folder)), records_(std::move(opened.records)) {}

bool BackupStoreView::ReservedToService() const {
    struct stat info {};
    return folder_ && ::fstat(folder_.get(), &info) == 0 && ServiceAccount() == info.st_uid &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

UniqueFd BackupStoreView::OpenRecordsOf(const std::string& name) const {
    if (!records_)
        throw std::system_error(records_error_, std::generic_category());
    return OpenFolderBelow(records_.get(), name);
}

BackupStore::BackupStore(const std::filesystem::path& folder, Missing missing)
    : BackupStoreView(folder, OpenForStore(folder, missing)), lock_(Records(), folder, ReservedToService()) {}

void RecoverBackups(const std::filesystem::path& destination_folder) {
    if (!BackupStoreView(destination_folder).HasRecords())
        return;
    try {
        BackupStore(destination_folder).RecoverSwaps(SystemFileOperations());
    } catch (const std::system_error& failure) {
        throw BackupError("Não foi possível pôr em ordem os backups de " + Quoted(destination_folder) + ": " +
                          SystemReason(failure) + ".");
    }
}

} // namespace platform
