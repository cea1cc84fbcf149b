/*
 * Opens an inotify queue on one folder in the constructor, then lets WaitForChange sleep in poll
 * until that queue has something to read.
 */
#include "posix/system_reason.h"
#include "system/folder_watch.h"

#include <cerrno>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

FolderWatch::FolderWatch(const std::filesystem::path& folder)
    : notices_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (!notices_)
        FailSystem();
    if (::inotify_add_watch(notices_.get(), folder.c_str(),
                            IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ONLYDIR) < 0)
        FailSystem();
}

bool FolderWatch::WaitForChange(std::chrono::milliseconds at_most) {
    pollfd waiting{notices_.get(), POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(at_most.count()));
    if (ready < 0 && errno != EINTR)
        FailSystem();
    // Zero means the time ran out; a negative value here is an interrupting signal, also reported
    // as no change.
    if (ready <= 0)
        return false;
    // The notices themselves tell nothing more than that something changed: they are taken away.
    alignas(inotify_event) char notices[4096];
    // The queue is non-blocking, so read fails once it is empty, which ends the loop.
    while (::read(notices_.get(), notices, sizeof notices) > 0) {
    }
    return true;
}

} // namespace platform
