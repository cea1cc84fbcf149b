#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// Whether the backup disk a destination lives on is there. A disk mounted on a folder (a USB disk
// on /media/…, a disk on a fixed mount point kept in /etc/fstab for the scheduled backup) leaves
// that folder empty, on the system disk, when it is unplugged: a backup written there would look
// complete and protect nothing. The installation remembers, in a file outside every destination,
// the mount point of the disk each destination was backed up to; that and the mount points
// /etc/fstab lists tell where a disk is missing.
class DiskMemory {
public:
    // `memory` is the file that remembers (made when first needed); `fstab` the mount table.
    explicit DiskMemory(std::filesystem::path memory = ThisAccountsMemory(),
                        std::filesystem::path fstab = "/etc/fstab");

    // Where the running account remembers: the service's state folder (systemd's
    // StateDirectory=), else the account's own (XDG_STATE_HOME, or ~/.local/state).
    static std::filesystem::path ThisAccountsMemory();

    // Where the disk of `destination` should be mounted and nothing is: the mount point it was
    // remembered on, or a mount point of /etc/fstab above it; nothing when its disk is there.
    std::optional<std::filesystem::path> AbsentDisk(const std::filesystem::path& destination) const;

    // Notes the disk `destination` (just backed up to) lives on, when that is a disk of its own
    // and not the system's root. A memory that cannot be written only forgets: never throws.
    void Remember(const std::filesystem::path& destination) const;

private:
    std::filesystem::path memory_;
    std::filesystem::path fstab_;
};

} // namespace platform
