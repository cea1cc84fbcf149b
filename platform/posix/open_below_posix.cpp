#include "posix/open_below.h"
#include "posix/system_reason.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;

// Links on the way are refused, not followed: a folder of the data replaced by a link while the
// copy runs must not lead it elsewhere. Kernels without openat2 (or sandboxes that refuse it)
// resolve a piece as openat does.
int OpenPiece(int folder, const std::string& piece) {
    open_how how{};
    how.flags = kFolderFlags;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const long opened = ::syscall(SYS_openat2, folder, piece.c_str(), &how, sizeof(how));
    if (opened >= 0 || (errno != ENOSYS && errno != EPERM))
        return static_cast<int>(opened);
    return ::openat(folder, piece.c_str(), kFolderFlags);
}

} // namespace

UniqueFd OpenFolderBelow(int root, std::string_view relative) {
    // Each piece well inside the system's limit; a single name is at most 255 bytes.
    constexpr std::size_t kPiece = PATH_MAX - 512;
    if (relative.empty())
        relative = ".";
    UniqueFd current;
    while (!relative.empty()) {
        std::size_t length = relative.size();
        if (length > kPiece) {
            length = relative.rfind('/', kPiece);
            if (length == std::string_view::npos || length == 0)
                throw std::system_error(ENAMETOOLONG, std::generic_category());
        }
        UniqueFd next(OpenPiece(current ? current.get() : root, std::string(relative.substr(0, length))));
        if (!next)
            throw std::system_error(errno, std::generic_category());
        current = std::move(next);
        relative.remove_prefix(std::min(relative.size(), length + 1));
    }
    return current;
}

UniqueFd OpenNamedFolder(const std::filesystem::path& folder) {
    UniqueFd opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened)
        FailSystem();
    return opened;
}

UniqueFd OpenRegularFile(int folder, const std::string& name, int flags, mode_t mode) {
    UniqueFd file(
        ::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode));
    if (!file)
        throw std::system_error(errno == ELOOP ? kNotRegularFile : errno, std::generic_category());
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw std::system_error(errno, std::generic_category());
    if (!S_ISREG(info.st_mode))
        throw std::system_error(kNotRegularFile, std::generic_category());
    // Reads and writes wait for the disk as usual once the file is known to be one.
    // A regular file never blocks on being read: were the flag kept, nothing would change.
    (void)::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return file;
}

FolderListing::FolderListing(int folder) {
    UniqueFd own = OpenFolderBelow(folder, "");
    listing_ = ::fdopendir(own.get());
    if (listing_ == nullptr)
        throw std::system_error(errno, std::generic_category());
    own.release();
}

FolderListing::~FolderListing() { ::closedir(listing_); }

const char* FolderListing::Next(unsigned char* type) {
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(listing_);
        if (item == nullptr) {
            if (errno != 0)
                throw std::system_error(errno, std::generic_category());
            return nullptr;
        }
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
            continue;
        if (type != nullptr)
            *type = item->d_type;
        return item->d_name;
    }
}

int FolderListing::Folder() const { return ::dirfd(listing_); }

} // namespace platform
