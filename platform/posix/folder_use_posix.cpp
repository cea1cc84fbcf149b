#include "posix/folder_use.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace platform {
namespace {

// The lock file beside the folder (its links resolved, as each program names it its own way),
// opened to lock: read-only is enough, so every account that may read it takes part.
UniqueFd OpenLock(const std::filesystem::path& folder) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(folder, error);
    if (error || !real.has_filename())
        return {};
    std::string name(1, '.');
    name += real.filename().string();
    name += ".em-uso";
    const std::filesystem::path lock = real.parent_path() / name;
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    UniqueFd opened(::open(lock.c_str(), flags | O_CREAT, 0644));
    if (!opened && errno == EACCES)
        opened = UniqueFd(::open(lock.c_str(), flags)); // made by another account
    struct stat info {};
    if (!opened || ::fstat(opened.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return opened;
}

} // namespace

FolderUse FolderUse::Shared(const std::filesystem::path& folder) {
    UniqueFd lock = OpenLock(folder);
    if (lock && ::flock(lock.get(), LOCK_SH | LOCK_NB) != 0)
        lock.reset(); // a restore holds it: nothing to share meanwhile
    return FolderUse(std::move(lock));
}

std::optional<FolderUse> FolderUse::Alone(const std::filesystem::path& folder) {
    UniqueFd lock = OpenLock(folder);
    if (lock && ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0)
        return std::nullopt;
    return FolderUse(std::move(lock));
}

} // namespace platform
