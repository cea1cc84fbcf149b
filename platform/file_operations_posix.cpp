#include "file_operations.h"
#include "system_reason.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

bool Unsupported(int error) {
    return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL || error == ENOTTY;
}

// The fallback when the kernel cannot copy between these files itself: one buffer per thread,
// reused for every file.
std::uint64_t ReadWrite(int source, int target, std::uint64_t offset, std::uint64_t length) {
    thread_local std::vector<char> buffer(1 << 20);
    const std::size_t wanted = std::min<std::uint64_t>(length, buffer.size());
    ssize_t got;
    do
        got = ::pread(source, buffer.data(), wanted, static_cast<off_t>(offset));
    while (got < 0 && errno == EINTR);
    if (got < 0)
        FailSystem();
    for (ssize_t written = 0; written < got;) {
        const ssize_t put = ::pwrite(target, buffer.data() + written, static_cast<std::size_t>(got - written),
                                     static_cast<off_t>(offset) + written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            FailSystem();
        written += put;
    }
    return static_cast<std::uint64_t>(got);
}

} // namespace

// Not blocking: a file replaced by a pipe since the scan would otherwise wait for a writer forever.
UniqueFd FileOperations::OpenSource(int folder, const std::string& name) {
    UniqueFd descriptor(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!descriptor)
        FailSystem();
    return descriptor;
}

// Never opens what is already there: in a fresh staging folder anything with the name was made by
// this copy under a name the disk sees as the same.
UniqueFd FileOperations::CreateTarget(int folder, const std::string& name) {
    UniqueFd descriptor(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!descriptor)
        FailSystem();
    return descriptor;
}

bool FileOperations::CloneFile(int source, int target) {
    if (::ioctl(target, FICLONE, source) == 0)
        return true;
    if (Unsupported(errno) || errno == EBADF || errno == EPERM)
        return false;
    FailSystem();
}

std::uint64_t FileOperations::CopyChunk(int source, int target, std::uint64_t offset, std::uint64_t length) {
    auto from = static_cast<off_t>(offset);
    auto to = static_cast<off_t>(offset);
    ssize_t copied;
    do
        copied = ::copy_file_range(source, &from, target, &to, length, 0);
    while (copied < 0 && errno == EINTR);
    if (copied >= 0)
        return static_cast<std::uint64_t>(copied);
    if (Unsupported(errno))
        return ReadWrite(source, target, offset, length);
    FailSystem();
}

DiskSpace FileOperations::FreeSpace(const std::filesystem::path& folder) {
    std::filesystem::path existing = folder;
    std::error_code error;
    while (!std::filesystem::exists(existing, error) && existing.has_relative_path())
        existing = existing.parent_path();
    struct statvfs figures {};
    if (::statvfs(existing.empty() ? "." : existing.c_str(), &figures) != 0)
        FailSystem();
    DiskSpace space;
    space.block_size = figures.f_frsize != 0 ? figures.f_frsize : figures.f_bsize;
    space.known = figures.f_blocks != 0 && space.block_size != 0;
    space.available = static_cast<std::uint64_t>(figures.f_bavail) * space.block_size;
    return space;
}

void FileOperations::SyncFilesystem(int folder) {
    if (::syncfs(folder) != 0)
        FailSystem();
}

FileOperations& SystemFileOperations() {
    static FileOperations system;
    return system;
}

} // namespace platform
