#include "posix/open_below.h"
#include "posix/system_reason.h"
#include "store/backup_error.h"
#include "store/backup_layout.h"
#include "store/backup_store.h"

#include <fcntl.h>

namespace platform {

BackupStore::BackupStore(const std::filesystem::path& folder, DestinationLock::Missing missing)
    : path_(folder), lock_(folder, missing) {
    try {
        folder_ = OpenFolderBelow(AT_FDCWD, folder.string());
        records_ = OpenFolderBelow(folder_.get(), kRecordsFolderName);
    } catch (const std::system_error& error) {
        throw BackupError("Não foi possível abrir a pasta de destino " + Quoted(folder) + ": " +
                          SystemReason(error) + ".");
    }
}

} // namespace platform
