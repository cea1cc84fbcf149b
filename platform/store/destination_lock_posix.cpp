#include "posix/open_below.h"
#include "posix/quoted.h"
#include "posix/system_reason.h"
#include "store/backup_error.h"
#include "store/backup_layout.h"
#include "store/destination_lock.h"

#include <cerrno>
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
    ::gethostname(computer, sizeof(computer) - 1);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char since[32];
    std::strftime(since, sizeof(since), "%d/%m/%Y às %H:%M:%S", &local);
    return std::string(program_invocation_short_name) + " (processo " + std::to_string(::getpid()) +
           " no computador " + computer + "), desde " + since;
}

std::string ReadHolder(int file) {
    char text[512];
    const ssize_t length = ::pread(file, text, sizeof(text), 0);
    return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : "outro programa";
}

// Filesystems without locks (some network shares) cannot keep two runs apart; the backup goes on.
bool LocksUnsupported(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

// A folder the backup needs could not be made: the failure says which folder, why, and what the
// operator can do about it.
BackupError CannotMake(const std::filesystem::path& folder, int code) {
    const bool denied = code == EACCES || code == EPERM;
    return BackupError("Não foi possível criar a pasta " + Quoted(folder) + ": " + SystemReason(code) + ". " +
                       (denied ? PermissionAdvice(folder) : "Escolha outra pasta."));
}

// A folder the backup needs, made if missing.
void MakeFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw CannotMake(folder, error.value());
}

// The records folder below the open destination, made if missing; a link or anything else planted
// in its place is refused, never followed.
UniqueFd OpenRecords(int destination, const std::filesystem::path& records) {
    if (::mkdirat(destination, kRecordsFolderName, 0777) != 0 && errno != EEXIST)
        throw CannotMake(records, errno);
    try {
        return OpenFolderBelow(destination, kRecordsFolderName);
    } catch (const std::system_error& error) {
        throw BackupError(
            "Não foi possível abrir " + Quoted(records) + ": " +
            SystemReason(error.code().value() == ELOOP ? kNotRegularFile : error.code().value()) + ".");
    }
}

} // namespace

DestinationLock::DestinationLock(const std::filesystem::path& destination_folder, Missing missing) {
    const auto records = RecordsFolder(destination_folder);
    std::error_code error;
    if (missing == Missing::Refuse && !std::filesystem::is_directory(destination_folder, error))
        throw BackupError("A pasta de destino " + Quoted(destination_folder) +
                          " não existe: o disco de backup está conectado?");
    MakeFolder(destination_folder);
    UniqueFd destination;
    try {
        destination = OpenFolderBelow(AT_FDCWD, destination_folder.string());
    } catch (const std::system_error& failure) {
        throw BackupError("Não foi possível abrir " + Quoted(destination_folder) + ": " +
                          SystemReason(failure) + ".");
    }
    const UniqueFd made = OpenRecords(destination.get(), records);
    ShareRecordsWithGroup(destination.get(), made.get());
    // Operators of several accounts share the destination: the lock file is theirs to open.
    bool writable = true;
    try {
        try {
            file_ = OpenRegularFile(made.get(), "trava", O_RDWR | O_CREAT, 0666);
        } catch (const std::system_error& error) {
            const int code = error.code().value();
            if (code != EACCES && code != EPERM && code != EROFS)
                throw;
            writable = false;
            file_ = OpenRegularFile(made.get(), "trava", O_RDONLY);
        }
    } catch (const std::system_error& error) {
        throw BackupError("Não foi possível abrir " + Quoted(records / "trava") + ": " + SystemReason(error) +
                          ".");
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
    if (writable) {
        const std::string holder = Holder();
        // The holder's name is a courtesy to whoever finds the lock taken; the lock is what counts.
        if (::ftruncate(file_.get(), 0) != 0 || ::pwrite(file_.get(), holder.data(), holder.size(), 0) < 0)
            return;
    }
}

} // namespace platform
