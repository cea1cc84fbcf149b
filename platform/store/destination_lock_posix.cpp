#include "posix/system_reason.h"
#include "store/backup_error.h"
#include "store/backup_layout.h"
#include "store/destination_lock.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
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

// A folder the backup needs, made if missing; the failure says which folder, why, and what the
// operator can do about it.
void MakeFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error)
        return;
    const bool denied = error.value() == EACCES || error.value() == EPERM;
    throw BackupError(
        "Não foi possível criar a pasta " + Quoted(folder) + ": " + SystemReason(error.value()) + ". " +
        (denied ? "Escolha outra pasta, ou peça a quem cuida da instalação para incluir o seu usuário "
                  "no grupo «" GB_GRUPO_OPERADORES "», que pode gravar na pasta de backup."
                : "Escolha outra pasta."));
}

} // namespace

DestinationLock::DestinationLock(const std::filesystem::path& destination_folder, Missing missing) {
    const auto records = RecordsFolder(destination_folder);
    std::error_code error;
    if (missing == Missing::Refuse && !std::filesystem::is_directory(destination_folder, error))
        throw BackupError("A pasta de destino " + Quoted(destination_folder) +
                          " não existe: o disco de backup está conectado?");
    MakeFolder(destination_folder);
    MakeFolder(records);
    {
        const UniqueFd destination(::open(destination_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const UniqueFd made(::open(records.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
        if (destination && made)
            ShareWithGroup(destination.get(), made.get());
    }
    const auto path = records / "trava";
    // Operators of several accounts share the destination: the lock file is theirs to open.
    file_.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    const bool writable = static_cast<bool>(file_);
    if (!writable)
        file_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file_)
        throw BackupError("Não foi possível abrir " + Quoted(path) + ": " + SystemReason(errno) + ".");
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
