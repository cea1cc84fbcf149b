/*
 * Reads the mount's flags without writing; a failed query answers false.
 */
#include "posix/read_only.h"

#include <sys/statvfs.h>

namespace platform {

bool OnReadOnlyDisk(const std::filesystem::path& folder) {
    struct statvfs disk {};
    return ::statvfs(folder.c_str(), &disk) == 0 && (disk.f_flag & ST_RDONLY) != 0;
}

} // namespace platform
