#include "posix/file_operations.h"
#include "posix/open_below.h"
#include "posix/system_reason.h"
#include "posix/tree_removal.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kProbe = ".gerenciador-backup-sonda";
// Characters that FAT, exFAT, NTFS and Windows shares refuse in names; \x01 stands for the
// control characters.
constexpr const char* kTroublesome = ":?*\"\\<>|\x01";

bool Exists(int folder, const char* name) {
    struct stat info {};
    return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

UniqueFd Create(int folder, const std::string& name) {
    return UniqueFd(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
}

DestinationTraits::CaseFolding CaseFoldingIn(int probe) {
    if (!Exists(probe, "SONDA.A"))
        return DestinationTraits::CaseFolding::None;
    const UniqueFd accented = Create(probe, "sonda-ç");
    return accented && Exists(probe, "SONDA-Ç") ? DestinationTraits::CaseFolding::Unicode
                                                : DestinationTraits::CaseFolding::Ascii;
}

bool KeepsSpecialBits(int probe, int file) {
    struct stat info {};
    if (::fchmod(file, 06700) != 0 || ::fstat(file, &info) != 0 || (info.st_mode & 06000) != 06000)
        return false;
    return ::mkdirat(probe, "sonda.d", 0700) == 0 && ::fchmodat(probe, "sonda.d", 03700, 0) == 0 &&
           ::fstatat(probe, "sonda.d", &info, 0) == 0 && (info.st_mode & 03000) == 03000;
}

// Only the superuser gives files away; the disk must then keep what it was given.
bool KeepsOwners(int file) {
    constexpr uid_t kSomeoneElse = 65534;
    struct stat info {};
    return ::geteuid() == 0 && ::fchown(file, kSomeoneElse, kSomeoneElse) == 0 && ::fstat(file, &info) == 0 &&
           info.st_uid == kSomeoneElse && info.st_gid == kSomeoneElse;
}

// A clone of a file: the disk shares blocks between files, and a changed file's copy may start as
// a clone of an earlier one.
bool SharesBlocks(int probe) {
    const UniqueFd original(::openat(probe, "sonda.a", O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    const UniqueFd clone = Create(probe, "sonda.r");
    return original && clone && ::ioctl(clone.get(), FICLONE, original.get()) == 0;
}

DestinationTraits Probe(int probe) {
    DestinationTraits traits;
    const UniqueFd file = Create(probe, "sonda.a");
    if (!file)
        FailSystem();
    traits.folds_case = CaseFoldingIn(probe);
    traits.hard_links = ::linkat(probe, "sonda.a", probe, "sonda.b", 0) == 0;
    traits.symlinks = ::symlinkat("sonda.a", probe, "sonda.c") == 0;
    traits.special_bits = KeepsSpecialBits(probe, file.get());
    traits.owners = KeepsOwners(file.get());
    traits.shares_blocks = SharesBlocks(probe);
    for (const char* character = kTroublesome; *character != '\0'; ++character)
        if (!Create(probe, std::string("sonda") + *character) && errno != EEXIST)
            traits.refused_characters += *character;
    return traits;
}

} // namespace

DestinationTraits FileOperations::ProbeDestination(int folder) {
    const std::atomic<bool> never{false};
    RemoveTree(folder, kProbe, never); // left by a run that ended while probing
    if (::mkdirat(folder, kProbe, 0700) != 0)
        FailSystem();
    DestinationTraits traits;
    {
        const UniqueFd probe = OpenFolderBelow(folder, kProbe);
        traits = Probe(probe.get());
    }
    RemoveTree(folder, kProbe, never);
    return traits;
}

} // namespace platform
