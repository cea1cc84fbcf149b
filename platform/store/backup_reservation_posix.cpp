#include "posix/open_below.h"
#include "posix/quoted.h"
#include "posix/system_reason.h"
#include "store/backup_error.h"
#include "store/backup_layout.h"
#include "store/backup_reservation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// What an entry is in the destination, for the mode it is given.
enum class Part { Records, Copies };

// Gives the open file or folder its owner, then its mode (a new owner takes special bits away).
void Give(int made, uid_t owner, gid_t group, mode_t mode) {
    if (::fchown(made, owner, group) != 0 || ::fchmod(made, mode) != 0)
        FailSystem();
}

// Each entry is opened before it is changed, never through a link: an operator of the group may
// still write in the shared layout while it is given away, and could put a link in a name's place.
void Reserve(int folder, Part part, uid_t owner, gid_t group) {
    FolderListing listing(folder);
    while (const char* entry = listing.Next()) {
        const std::string name = entry;
        struct stat info {};
        if (::fstatat(folder, entry, &info, AT_SYMLINK_NOFOLLOW) != 0)
            FailSystem();
        const Part inner = part == Part::Records || name == kRecordsFolderName ? Part::Records : Part::Copies;
        const mode_t mode = info.st_mode & 07777;
        const mode_t closed = mode & ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
        if (S_ISDIR(info.st_mode)) {
            const UniqueFd inside = OpenFolderBelow(folder, name);
            Give(inside.get(), owner, group, inner == Part::Records ? 02750 : closed);
            Reserve(inside.get(), inner, owner, group);
        } else if (S_ISREG(info.st_mode)) {
            const UniqueFd file = OpenRegularFile(folder, name, O_RDONLY);
            Give(file.get(), owner, group, inner == Part::Copies ? closed : name == "trava" ? 0600 : 0640);
        } else if (::fchownat(folder, entry, owner, group, AT_SYMLINK_NOFOLLOW) != 0) {
            FailSystem(); // a link: its owner only, its own mode means nothing
        }
    }
}

} // namespace

void ReserveToService(const std::filesystem::path& destination) {
    const auto owner = ServiceAccount();
    if (!owner)
        throw BackupError("Não há nesta máquina o usuário do serviço, " GB_USUARIO_SERVICO
                          ", a quem dar a pasta de destino.");
    try {
        const UniqueFd folder = OpenNamedFolder(destination);
        struct stat info {};
        if (::fstat(folder.get(), &info) != 0)
            FailSystem();
        // The group the folder has is the operators' (the installation gave it): it stays.
        Give(folder.get(), *owner, info.st_gid, 02750);
        Reserve(folder.get(), Part::Copies, *owner, info.st_gid);
    } catch (const std::system_error& error) {
        throw BackupError("Não foi possível dar a pasta de destino " + Quoted(destination) +
                          " ao usuário do serviço: " + SystemReason(error) + ".");
    }
}

} // namespace platform
