#include "posix/open_below.h"
#include "posix/quoted.h"
#include "posix/system_reason.h"
#include "store/backup_error.h"
#include "store/backup_layout.h"
#include "store/backup_store.h"

#include <fcntl.h>

namespace platform {

namespace {

// Nothing is made or locked inside a backup or the records: that would spoil them.
const std::filesystem::path& OutsideBackups(const std::filesystem::path& folder) {
    if (const auto backup = EnclosingBackup(folder))
        throw BackupError("A pasta de destino " + Quoted(folder) + " fica dentro do backup " +
                          Quoted(*backup) + ": escolha a pasta onde ficam os backups, não um deles.");
    return folder;
}

} // namespace

BackupStore::BackupStore(const std::filesystem::path& folder, DestinationLock::Missing missing)
    : path_(OutsideBackups(folder)), lock_(folder, missing) {
    try {
        folder_ = OpenFolderBelow(AT_FDCWD, folder.string());
        records_ = OpenFolderBelow(folder_.get(), kRecordsFolderName);
    } catch (const std::system_error& error) {
        throw BackupError("Não foi possível abrir a pasta de destino " + Quoted(folder) + ": " +
                          SystemReason(error) + ".");
    }
}

} // namespace platform
