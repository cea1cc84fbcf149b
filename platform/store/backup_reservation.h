#pragma once

#include <filesystem>

namespace platform {

// Gives a destination folder and everything in it to the scheduled backups' account, the group
// kept to reading (a protected installation, from the shared layout of earlier versions): the
// destination and the records' folders setgid and closed to the group's writes and to others
// (2750), the records readable by the group (0640), the lock the service's alone (0600), the copies
// and their folders without write permission for group and others. Walked one opened folder at a time, never
// through a link; a link is given its owner only. As root. Throws BackupError.
void ReserveToService(const std::filesystem::path& destination);

} // namespace platform
