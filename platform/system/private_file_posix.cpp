/*
 * Sets and checks who may read files that hold secrets, on disk and in memory. Where permissions
 * are changed, the file is owner-only first, then gets its group, and a wider mode comes last.
 * PrivacyOf judges a path without opening it, while ReadOwnPrivateFile examines the same
 * descriptor it then reads from.
 */
#include "posix/file_writing.h"
#include "posix/open_below.h"
#include "posix/quoted.h"
#include "posix/read_to_end.h"
#include "posix/system_reason.h"
#include "system/private_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<std::string> KeepPrivate(const std::filesystem::path& file, const std::string& group) {
    // Owner only first, so the file is never readable by more than the end result allows.
    if (::chmod(file.c_str(), S_IRUSR | S_IWUSR) != 0)
        throw std::runtime_error("Não foi possível proteger " + Quoted(file) + ": " + SystemReason(errno) +
                                 ".");
    const struct group* found = group.empty() ? nullptr : ::getgrnam(group.c_str());
    // An owner of -1 leaves the owner as it is. The group changes while its bits are still clear,
    // so the file's former group never gains access. With an empty or unknown group, or one this
    // account may not assign, the file stays at 0600.
    if (found == nullptr || ::chown(file.c_str(), static_cast<uid_t>(-1), found->gr_gid) != 0)
        return std::nullopt;
    if (::chmod(file.c_str(), S_IRUSR | S_IWUSR | S_IRGRP) != 0)
        throw std::runtime_error("Não foi possível proteger " + Quoted(file) + ": " + SystemReason(errno) +
                                 ".");
    return group;
}

void ReplacePrivateFile(const std::filesystem::path& file, const std::string& content,
                        const std::string& group) {
    struct stat before {};
    // lstat does not follow links, so a link or a folder at this path counts as no earlier file
    // and the rules for a new one apply.
    const bool existed = ::lstat(file.c_str(), &before) == 0 && S_ISREG(before.st_mode);
    const struct group* found = group.empty() ? nullptr : ::getgrnam(group.c_str());
    const uid_t owner = existed ? before.st_uid : static_cast<uid_t>(-1);
    const gid_t owning_group = existed            ? before.st_gid
                               : found != nullptr ? found->gr_gid
                                                  : static_cast<gid_t>(-1);
    // An existing file's own mode wins over `group`: one at 0600 stays 0600 even when the group
    // exists.
    const mode_t mode = existed ? (before.st_mode & 0777) : found != nullptr ? 0640 : 0600;
    const UniqueFd folder = OpenNamedFolder(file.parent_path().empty() ? "." : file.parent_path());
    // Made owner-only, given its owner and group, then its mode: readable by no one more at any time.
    // Where this account may not give it that owner and group, it stays this account's alone.
    ReplaceFile(folder.get(), file.filename().string(), 0600, [&](int made) {
        // Two ids of -1 leave nothing to give, so fchown is skipped. If fchown fails, the mask
        // drops the bits of group and others, turning 0640 into 0600, since the file still has a
        // group that was not meant to read it.
        const bool given = (owner == static_cast<uid_t>(-1) && owning_group == static_cast<gid_t>(-1)) ||
                           ::fchown(made, owner, owning_group) == 0;
        if (::fchmod(made, given ? mode : (mode & 0700)) != 0)
            throw std::system_error(errno, std::generic_category());
        return content;
    });
}

std::string OwnershipOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0)
        return {};
    const passwd* owner = ::getpwuid(info.st_uid);
    const struct group* group = ::getgrgid(info.st_gid);
    char mode[8];
    // The mask keeps the set-id and sticky bits, so 0640 prints as "0640" and a set-group-id file
    // as, say, "2750".
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return "dono " + (owner != nullptr ? std::string(owner->pw_name) : std::to_string(info.st_uid)) +
           ", grupo " + (group != nullptr ? std::string(group->gr_name) : std::to_string(info.st_gid)) +
           ", permissões " + mode;
}

Privacy PrivacyOf(const std::filesystem::path& file, const std::string& group) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0)
        return Privacy::Missing;
    if (!S_ISREG(info.st_mode))
        return Privacy::NotRegular;
    const struct group* found = ::getgrnam(group.c_str());
    const bool right_group = found != nullptr && info.st_gid == found->gr_gid;
    // Only read and write bits count, and the owner is not compared. 0640 is Private when the
    // file's group is `group` and Open when it is another; 0600 is Private whatever the group.
    if ((info.st_mode & (S_IROTH | S_IWOTH)) != 0 ||
        ((info.st_mode & (S_IRGRP | S_IWGRP)) != 0 && !right_group))
        return Privacy::Open;
    return Privacy::Private;
}

PrivateReading ReadOwnPrivateFile(const std::filesystem::path& file) {
    PrivateReading reading;
    // Looked at once open: what is read is what was checked.
    const UniqueFd open_file(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!open_file) {
        if (errno == ENOENT)
            return reading;
        // O_NOFOLLOW makes open fail with ELOOP when the path itself is a link.
        if (errno == ELOOP) {
            reading.privacy = Privacy::NotRegular;
            return reading;
        }
        FailSystem();
    }
    struct stat info {};
    if (::fstat(open_file.get(), &info) != 0)
        FailSystem();
    // Folders and pipes can be opened too, so the kind is checked here; O_NONBLOCK keeps a pipe
    // without a writer from blocking the open before this point.
    if (!S_ISREG(info.st_mode)) {
        reading.privacy = Privacy::NotRegular;
        return reading;
    }
    // Stricter than PrivacyOf: any bit for the group or others is refused, so a 0640 file is Open
    // here even where PrivacyOf accepts its group.
    if (info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        reading.privacy = Privacy::Open;
        return reading;
    }
    reading.privacy = Privacy::Private;
    char buffer[4096];
    ReadToEnd(open_file.get(), buffer, sizeof buffer,
              [&](const char* piece, std::size_t length) { reading.content.append(piece, length); });
    return reading;
}

UniqueFd PrivateMemoryFile(const std::string& content) {
    // Without MFD_ALLOW_SEALING the seals added below would be refused.
    UniqueFd file(::memfd_create("privado", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!file || ::fchmod(file.get(), S_IRUSR | S_IWUSR) != 0)
        FailSystem();
    // The content must be written before the seals, which block every later write and change of
    // size.
    WriteAll(file.get(), content);
    // Nobody holding a descriptor of it can change what it says.
    if (::fcntl(file.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0)
        FailSystem();
    // Read from its start by a program that takes it as its input.
    if (::lseek(file.get(), 0, SEEK_SET) != 0)
        FailSystem();
    return file;
}

} // namespace platform
