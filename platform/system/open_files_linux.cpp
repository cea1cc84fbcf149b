#include "posix/open_below.h"
#include "posix/unique_fd.h"
#include "system/open_files.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

// The folder itself or anything below it.
bool Within(const std::string& target, const std::string& folder) {
    return target.size() >= folder.size() && target.compare(0, folder.size(), folder) == 0 &&
           (target.size() == folder.size() || target[folder.size()] == '/');
}

// Whether the link `name` of the open folder leads into `folder`.
bool LeadsInto(int links, const char* name, const std::string& folder) {
    char target[4096];
    const ssize_t length = ::readlinkat(links, name, target, sizeof(target));
    return length > 0 && Within(std::string(target, static_cast<std::size_t>(length)), folder);
}

std::string CommandName(int process) {
    char name[64] = {};
    const UniqueFd comm(::openat(process, "comm", O_RDONLY | O_CLOEXEC));
    const ssize_t got = comm ? ::read(comm.get(), name, sizeof(name) - 1) : -1;
    std::string text(name, got > 0 ? static_cast<std::size_t>(got) : 0);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// A process works in the folder (a shell left in it, a program started there) or holds it, or a
// file in it, open.
bool HoldsFileIn(int process, const std::string& folder) {
    if (LeadsInto(process, "cwd", folder) || LeadsInto(process, "root", folder))
        return true;
    UniqueFd descriptors(::openat(process, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptors)
        return false; // gone, or not ours to look into
    try {
        FolderListing listing(descriptors.get());
        while (const char* entry = listing.Next())
            if (LeadsInto(descriptors.get(), entry, folder))
                return true;
    } catch (const std::system_error&) {
        // It ended while it was read.
    }
    return false;
}

} // namespace

std::vector<ProcessUsing> ProcessesUsing(const std::filesystem::path& folder) {
    std::vector<ProcessUsing> found;
    const std::string real = folder.lexically_normal().string();
    const UniqueFd proc(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc)
        return found;
    FolderListing listing(proc.get());
    while (const char* entry = listing.Next()) {
        char* end = nullptr;
        const long pid = std::strtol(entry, &end, 10);
        // Passes over entries such as self or meminfo: the whole name has to be a positive number.
        if (pid <= 0 || *end != '\0')
            continue;
        const UniqueFd process(::openat(proc.get(), entry, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (process && HoldsFileIn(process.get(), real))
            found.push_back({static_cast<pid_t>(pid), CommandName(process.get())});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return found;
}

} // namespace platform
