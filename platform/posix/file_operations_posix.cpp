/*
 * Does the folder copy's disk work through Linux system calls, mostly relative to folders already
 * open. A file is copied by opening the source, creating a fresh target and trying to clone; where
 * cloning answers false, reads and writes at explicit offsets can do the same work. Failures a
 * caller can work around come back as a value (false, or a two-second time step), the others
 * throw. The class keeps no fields, so one shared instance can serve every caller.
 */
#include "posix/file_operations.h"
#include "posix/open_below.h"
#include "posix/system_reason.h"
#include "posix/tree_removal.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

// The errors that mean "not possible here" rather than "went wrong": another filesystem, no such
// call, or flags or a request the filesystem does not take.
bool Unsupported(int error) {
    return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL || error == ENOTTY;
}

} // namespace

UniqueFd FileOperations::OpenFolder(int root, const std::string& relative) {
    return OpenFolderBelow(root, relative);
}

void FileOperations::ListFolder(int folder, const std::function<bool(const char* name)>& take) {
    FolderListing listing(folder);
    // The name lies in the listing's own buffer and may be overwritten by the next step, so `take`
    // must copy what it wants to keep.
    while (const char* name = listing.Next())
        if (!take(name))
            return;
}

struct stat FileOperations::Examine(int folder, const std::string& name) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        FailSystem();
    return info;
}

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
    // A refusal leaves the copy free to move the bytes itself; a real fault such as ENOSPC or EIO
    // still throws.
    if (Unsupported(errno) || errno == EBADF || errno == EPERM)
        return false;
    FailSystem();
}

// May return fewer bytes than asked before the end, so only 0 means the end. The file's own
// position does not move.
std::size_t FileOperations::Read(int file, void* buffer, std::size_t length, std::uint64_t offset) {
    ssize_t got;
    do
        got = ::pread(file, buffer, length, static_cast<off_t>(offset));
    while (got < 0 && errno == EINTR);
    if (got < 0)
        FailSystem();
    return static_cast<std::size_t>(got);
}

void FileOperations::Write(int file, const void* buffer, std::size_t length, std::uint64_t offset) {
    const auto* bytes = static_cast<const char*>(buffer);
    // Goes on after a short write: of 10 bytes at offset 100, if 6 are taken, the next call writes
    // 4 at 106.
    for (std::size_t written = 0; written < length;) {
        const ssize_t put =
            ::pwrite(file, bytes + written, length - written, static_cast<off_t>(offset + written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            FailSystem();
        written += static_cast<std::size_t>(put);
    }
}

DiskSpace FileOperations::FreeSpace(const std::filesystem::path& folder) {
    std::filesystem::path existing = folder;
    std::error_code error;
    // Climbs until something exists, as the destination may not be made yet. A relative path with
    // no existing part ends up empty, which stands for the current folder below.
    while (!std::filesystem::exists(existing, error) && existing.has_relative_path())
        existing = existing.parent_path();
    struct statvfs figures {};
    if (::statvfs(existing.empty() ? "." : existing.c_str(), &figures) != 0)
        FailSystem();
    DiskSpace space;
    // Block counts are in units of f_frsize; f_bsize serves only where that is zero. With
    // 4096-byte units, 1000 free blocks make 4,096,000 bytes.
    space.block_size = figures.f_frsize != 0 ? figures.f_frsize : figures.f_bsize;
    space.known = figures.f_blocks != 0 && space.block_size != 0;
    space.available = static_cast<std::uint64_t>(figures.f_bavail) * space.block_size;
    space.size = static_cast<std::uint64_t>(figures.f_blocks) * space.block_size;
    return space;
}

std::function<void()> FileOperations::FilesystemFlush(int folder) {
    // std::function needs a callable that can be copied, so the descriptor is held by a shared
    // pointer and every copy of the work uses the same one.
    auto own = std::make_shared<UniqueFd>(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!*own)
        FailSystem();
    return [own] {
        if (::syncfs(own->get()) != 0)
            FailSystem();
    };
}

void FileOperations::Rename(int from_folder, const std::string& from, int to_folder, const std::string& to) {
    if (::renameat(from_folder, from.c_str(), to_folder, to.c_str()) != 0)
        FailSystem();
}

namespace {

// The Linux filesystems that keep times in nanoseconds and swap two folders in one step.
bool NativeFilesystem(int folder) {
    struct statfs disk {};
    if (::fstatfs(folder, &disk) != 0)
        FailSystem();
    // Unsigned, because the Btrfs and F2FS numbers set the top bit of 32 and would be negative in
    // a signed 32-bit field.
    switch (static_cast<unsigned long>(disk.f_type)) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

} // namespace

std::int64_t FileOperations::TimeStep(int folder) {
    constexpr std::int64_t kTwoSeconds = 2'000'000'000;
    try {
        if (!NativeFilesystem(folder))
            return kTwoSeconds;
    } catch (const std::system_error&) {
        return kTwoSeconds;
    }
    // Their times come from the kernel's coarse clock; twice its tick leaves a margin.
    timespec tick{};
    if (::clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0)
        return kTwoSeconds;
    // A 4 ms tick gives 8,000,000 ns; a very fine one is raised to 1 ms.
    return std::max<std::int64_t>(2 * (std::int64_t{tick.tv_sec} * 1'000'000'000 + tick.tv_nsec), 1'000'000);
}

bool FileOperations::Exchange(int folder, const std::string& first, const std::string& second) {
    // Unlike in TimeStep, a disk that cannot be asked throws here.
    if (!NativeFilesystem(folder))
        return false;
    if (::renameat2(folder, first.c_str(), folder, second.c_str(), RENAME_EXCHANGE) == 0)
        return true;
    if (Unsupported(errno))
        return false;
    FailSystem();
}

void FileOperations::RemoveFolder(int folder, const std::string& name) {
    const std::atomic<bool> never{false};
    RemoveTree(folder, name, never);
}

FileOperations& SystemFileOperations() {
    // Built at the first call, once even if several threads make it together.
    static FileOperations system;
    return system;
}

} // namespace platform
