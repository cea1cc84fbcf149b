#include "file_operations.h"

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

[[noreturn]] void Fail() { throw std::system_error(errno, std::generic_category()); }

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
        Fail();
    for (ssize_t written = 0; written < got;) {
        const ssize_t put = ::pwrite(target, buffer.data() + written, static_cast<std::size_t>(got - written),
                                     static_cast<off_t>(offset) + written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            Fail();
        written += put;
    }
    return static_cast<std::uint64_t>(got);
}

} // namespace

UniqueFd FileOperations::OpenSource(const std::filesystem::path& file) {
    UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!descriptor)
        Fail();
    return descriptor;
}

UniqueFd FileOperations::CreateTarget(const std::filesystem::path& file) {
    UniqueFd descriptor(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!descriptor)
        Fail();
    return descriptor;
}

bool FileOperations::CloneFile(int source, int target) {
    if (::ioctl(target, FICLONE, source) == 0)
        return true;
    if (Unsupported(errno) || errno == EBADF || errno == EPERM)
        return false;
    Fail();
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
    Fail();
}

std::uint64_t FileOperations::FreeSpace(const std::filesystem::path& folder) {
    std::filesystem::path existing = folder;
    std::error_code error;
    while (!std::filesystem::exists(existing, error) && existing.has_relative_path())
        existing = existing.parent_path();
    struct statvfs figures {};
    if (::statvfs(existing.empty() ? "." : existing.c_str(), &figures) != 0)
        Fail();
    return static_cast<std::uint64_t>(figures.f_bavail) * figures.f_frsize;
}

FileOperations& SystemFileOperations() {
    static FileOperations system;
    return system;
}

} // namespace platform
