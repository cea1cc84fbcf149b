#include "posix/open_below.h"
#include "posix/quoted.h"
#include "posix/system_reason.h"
#include "store/backup_error.h"
#include "store/backup_layout.h"
#include "store/destination_lock.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Who holds the lock, written into the lock file for whoever finds it taken.
std::string Holder() {
    char computer[256] = {};
    (void)::gethostname(computer, sizeof(computer) - 1); // unnamed, it stays empty
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char since[32];
    std::strftime(since, sizeof(since), "%d/%m/%Y às %H:%M:%S", &local);
    return std::string(program_invocation_short_name) + " (processo " + std::to_string(::getpid()) +
           " no computador " + computer + "), desde " + since;
}

// Who holds the lock, as its file says; a process of this computer that the file names and that has
// ended is not it (the file says who last held the lock, and anyone of the group may hold it).
std::string ReadHolder(int file) {
    char text[512];
    const ssize_t length = ::pread(file, text, sizeof(text), 0);
    const std::string holder =
        length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
    char computer[256] = {};
    (void)::gethostname(computer, sizeof(computer) - 1); // unnamed, no holder is taken for this one's
    const std::string here = std::string(" no computador ") + computer + ")";
    const std::size_t at = holder.find("(processo ");
    if (holder.empty() || at == std::string::npos)
        return "um programa desconhecido";
    const long pid = std::strtol(holder.c_str() + at + 10, nullptr, 10);
    if (holder.find(here, at) != std::string::npos && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 &&
        errno == ESRCH)
        return "um programa desconhecido (o último anotado, " + holder + ", já terminou)";
    return holder;
}

// Filesystems without locks (some network shares) cannot keep two runs apart; the run goes on.
bool LocksUnsupported(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

} // namespace

DestinationLock::DestinationLock(int records, const std::filesystem::path& destination_folder,
                                 bool reserved) {
    const std::filesystem::path file = RecordsFolder(destination_folder) / "trava";
    // Operators of several accounts share the destination: the lock file is theirs to open, and
    // no one else's (a descriptor that may only read is enough to hold it).
    bool writable = true;
    try {
        try {
            const mode_t mode = reserved ? 0600 : 0660;
            file_ = OpenRegularFile(records, "trava", O_RDWR | O_CREAT, mode);
            struct stat info {};
            // An earlier version's, open to all (or to the group, where the destination is now one
            // account's): closed as it should be. Unchanged, another account could hold it.
            if (::fstat(file_.get(), &info) == 0 && info.st_uid == ::geteuid() &&
                (info.st_mode & 0777 & ~mode) != 0)
                (void)::fchmod(file_.get(), mode);
        } catch (const std::system_error& error) {
            const int code = error.code().value();
            if (code != EACCES && code != EPERM && code != EROFS)
                throw;
            writable = false;
            file_ = OpenRegularFile(records, "trava", O_RDONLY);
        }
    } catch (const std::system_error& error) {
        throw BackupError("Não foi possível abrir " + Quoted(file) + ": " + SystemReason(error) + ".");
    }
    if (::flock(file_.get(), LOCK_EX | LOCK_NB) != 0) {
        if (LocksUnsupported(errno))
            return;
        if (errno != EWOULDBLOCK)
            throw BackupError("Não foi possível reservar " + Quoted(destination_folder) + ": " +
                              SystemReason(errno) + ".");
        throw DestinationBusy("Outro backup já está sendo feito em " + Quoted(destination_folder) + ", por " +
                              ReadHolder(file_.get()) + ". Espere ele terminar e tente de novo.");
    }
    // The holder's name is a courtesy to whoever finds the lock taken; the lock is what counts, and
    // is held whether the name could be written or not.
    const std::string holder = Holder();
    if (!writable || ::ftruncate(file_.get(), 0) != 0 ||
        ::pwrite(file_.get(), holder.data(), holder.size(), 0) < 0)
        return;
}

} // namespace platform
