#include "posix/file_writing.h"
#include "posix/open_below.h"
#include "posix/quoted.h"
#include "posix/random_token.h"
#include "posix/system_reason.h"
#include "posix/tree_removal.h"
#include "restore/restore_swap.h"
#include "store/backup_error.h"
#include "store/backup_layout.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kCopying = "copiando";
constexpr const char* kSwapping = "troca";
// Inside the restored copy while it takes the data folder's place: the swap's token, which tells
// the copy from the old data after a crash, on disks whose inode numbers change at each mount too.
constexpr const char* kMarker = ".gerenciador-backup-restaurado";

// A link or a plain file under the name gives nothing, just as a missing name does; callers that
// must tell these apart also ask Exists.
std::optional<std::uint64_t> FolderInode(int parent, const std::string& name) {
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_ino);
}

bool Exists(int parent, const std::string& name) {
    struct stat info {};
    return ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// A rename is an entry of its parent folder, so that folder is what must be flushed for the rename
// to survive a crash.
void Durable(int folder) {
    if (::fsync(folder) != 0)
        FailSystem();
}

// The hidden record beside the data folder, ".<data>.restauracao" (built a piece at a time: GCC 12
// takes "." + a temporary string for an overlapping copy in optimised builds).
std::string RecordName(const std::filesystem::path& data) {
    std::string name(1, '.');
    name += data.filename().string();
    name += ".restauracao";
    return name;
}

std::string StagingNameOf(const std::filesystem::path& data) {
    return data.filename().string() + ".restaurando";
}

// Puts the swap's token inside the folder `name`, on the disk before the swap starts.
void PlaceMarker(int parent, const std::string& name, const std::string& token) {
    const UniqueFd folder = OpenFolderBelow(parent, name);
    const UniqueFd marker = OpenRegularFile(folder.get(), kMarker, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    WriteAll(marker.get(), token);
    if (::fsync(marker.get()) != 0)
        FailSystem();
    Durable(folder.get());
}

// Whether the folder `name` is the restored copy of the swap `token`.
bool HoldsMarker(int parent, const std::string& name, const std::string& token) {
    if (!IsFolder(parent, name))
        return false;
    const UniqueFd folder = OpenFolderBelow(parent, name);
    UniqueFd marker;
    try {
        marker = OpenRegularFile(folder.get(), kMarker, O_RDONLY);
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::no_such_file_or_directory)
            return false;
        throw;
    }
    std::string held(token.size() + 1, '\0');
    const ssize_t got = ::pread(marker.get(), held.data(), held.size(), 0);
    if (got < 0)
        FailSystem();
    held.resize(static_cast<std::size_t>(got));
    return held == token;
}

// The data folder, swapped in, is the backup's picture again: the token goes.
void RemoveMarker(int parent, const std::string& name) {
    const UniqueFd folder = OpenFolderBelow(parent, name);
    if (::unlinkat(folder.get(), kMarker, 0) != 0 && errno != ENOENT)
        FailSystem();
    Durable(folder.get());
}

// A swap under way: the token inside the restored copy, whether there was a data folder to put
// aside, and the name the old data goes to.
struct Swap {
    std::string token;
    bool had_data = false;
    std::string aside;
};

std::optional<Swap> ParseSwap(const std::string& text, const std::string& data_name) {
    std::istringstream in(text);
    std::string step;
    Swap swap;
    int had_data = -1;
    if (!(in >> step >> swap.token >> had_data) || step != kSwapping || swap.token.size() != 32 ||
        (had_data != 0 && had_data != 1))
        return std::nullopt;
    swap.had_data = had_data == 1;
    in.get();
    std::getline(in, swap.aside);
    // Only a name beside the data folder, as a restore gives it.
    if (swap.aside.find('/') != std::string::npos ||
        !swap.aside.starts_with(data_name + ".antes-da-restauracao-"))
        return std::nullopt;
    return swap;
}

} // namespace

RestoreSite::RestoreSite(const std::filesystem::path& data, FileOperations& files)
    : data_(data), files_(files) {
    const std::filesystem::path beside = data_.parent_path();
    parent_ = UniqueFd(::open(beside.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent_)
        throw BackupError("A pasta " + Quoted(beside) +
                          ", onde fica a pasta de dados, não pode ser aberta: " + SystemReason(errno) + ".");
    const std::string record = RecordName(data_);
    // O_NOFOLLOW refuses a link under the record's name, and O_NONBLOCK keeps the open from
    // waiting on a pipe; other things that are not regular files are turned away by the fstat
    // below.
    record_ = UniqueFd(::openat(parent_.get(), record.c_str(),
                                O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0660));
    struct stat info {};
    if (!record_ || ::fstat(record_.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw BackupError("Não foi possível gravar em " + Quoted(beside) +
                          ", onde fica a pasta de dados: " + SystemReason(record_ ? ELOOP : errno) +
                          ". A restauração precisa trocar a pasta de dados de lugar ali. " +
                          "Chame quem cuida da instalação.");
    // The lock belongs to the open descriptor, so the system drops it when the process dies: a
    // record file left by a crash does not block the next run.
    if (::flock(record_.get(), LOCK_EX | LOCK_NB) != 0)
        throw DestinationBusy("Outra restauração da pasta de dados " + Quoted(data_) +
                              " está em andamento. Espere que ela termine.");
    // A record another account wrote could name anything beside the data folder to be removed or
    // renamed: it is never acted on.
    if (!TrustedAccount(info.st_uid) && !Read().empty())
        throw BackupError(
            "O registro de restauração " + Quoted(beside / record) +
            " foi gravado por uma conta que não é a deste programa: nada foi mexido. Confira a "
            "pasta de dados e as pastas ao lado dela, apague esse arquivo e chame quem cuida da "
            "instalação.");
    // Runs only under the lock; otherwise the record of a restore still going on would be taken
    // for an interrupted one.
    PutInOrder();
}

RestoreSite::~RestoreSite() {
    if (!copying_)
        return;
    try {
        const std::string staging = StagingNameOf(data_);
        if (IsFolder(parent_.get(), staging))
            files_.RemoveFolder(parent_.get(), staging);
        Write({});
    } catch (const std::exception&) {
        // The next start removes what is left, as after a crash.
    }
}

std::filesystem::path RestoreSite::Staging() const { return data_.parent_path() / StagingNameOf(data_); }

// Replaces the whole record and flushes it before returning. A short write counts as a failure,
// and empty text clears the record.
void RestoreSite::Write(const std::string& text) {
    if (::ftruncate(record_.get(), 0) != 0 ||
        (!text.empty() &&
         ::pwrite(record_.get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) ||
        ::fsync(record_.get()) != 0)
        FailSystem();
}

std::string RestoreSite::Read() const {
    std::string text(4096, '\0');
    const ssize_t got = ::pread(record_.get(), text.data(), text.size(), 0);
    // A record that cannot be read may tell of a swap half done: nothing is touched without it.
    if (got < 0)
        throw BackupError("O registro de restauração ao lado da pasta de dados " + Quoted(data_) +
                          " não pode ser lido: " + SystemReason(errno) +
                          ". Nada foi mexido; chame quem cuida da "
                          "instalação.");
    text.resize(static_cast<std::size_t>(got));
    return text;
}

void RestoreSite::PutInOrder() {
    const std::string text = Read();
    if (text.empty())
        return;
    const int parent = parent_.get();
    const std::string data_name = data_.filename().string();
    const std::string staging = StagingNameOf(data_);
    const std::string undone = "Uma restauração interrompida antes da troca foi desfeita: a pasta de dados " +
                               Quoted(data_) + " ficou como estava.";
    try {
        if (text.starts_with(kCopying)) {
            // The copy never reached the data folder: what was made of it goes.
            if (IsFolder(parent, staging))
                files_.RemoveFolder(parent, staging);
            recovered_ = undone;
            Write({});
            return;
        }
        const std::optional<Swap> swap = ParseSwap(text, data_name);
        const std::filesystem::path aside =
            swap ? data_.parent_path() / swap->aside : std::filesystem::path();
        const auto concluded = [&](bool aside_kept) {
            return "Uma restauração interrompida foi concluída: a pasta de dados " + Quoted(data_) +
                   " tem os dados restaurados" +
                   (aside_kept ? "; os dados anteriores estão em " + Quoted(aside) : std::string()) + ".";
        };
        const bool restored_in_data = swap && HoldsMarker(parent, data_name, swap->token);
        const bool restored_in_staging = swap && HoldsMarker(parent, staging, swap->token);
        if (restored_in_data) {
            // Swapped in one step: the old data may still have the copy's name.
            if (swap->had_data && IsFolder(parent, staging) && !Exists(parent, swap->aside)) {
                files_.Rename(parent, staging, parent, swap->aside);
                Durable(parent);
            }
            RemoveMarker(parent, data_name);
            recovered_ = concluded(swap->had_data && IsFolder(parent, swap->aside));
        } else if (restored_in_staging && IsFolder(parent, data_name)) {
            files_.RemoveFolder(parent, staging);
            recovered_ = undone;
        } else if (restored_in_staging && !Exists(parent, data_name) &&
                   (!swap->had_data || IsFolder(parent, swap->aside))) {
            // Renamed in two steps, interrupted between them: the old data is aside already.
            files_.Rename(parent, staging, parent, data_name);
            Durable(parent);
            RemoveMarker(parent, data_name);
            recovered_ = concluded(swap->had_data);
        } else {
            throw BackupError(
                "Uma restauração interrompida deixou a pasta de dados " + Quoted(data_) +
                " num estado que o programa não reconhece; nada foi mexido. Confira as pastas " +
                Quoted(data_) + ", " + Quoted(Staging()) + (swap ? " e " + Quoted(aside) : std::string()) +
                " e chame quem cuida da instalação.");
        }
        Write({});
    } catch (const std::system_error& error) {
        throw BackupError("Uma restauração interrompida da pasta de dados " + Quoted(data_) +
                          " não pôde ser posta em ordem: " + SystemReason(error) + ".");
    }
}

void RestoreSite::BeginCopy() {
    try {
        Write(kCopying);
        copying_ = true;
        Durable(parent_.get()); // the record itself survives a crash
        const std::string staging = StagingNameOf(data_);
        if (Exists(parent_.get(), staging))
            files_.RemoveFolder(parent_.get(), staging);
    } catch (const std::system_error& error) {
        throw BackupError("Não foi possível preparar a restauração em " + Quoted(data_.parent_path()) + ": " +
                          SystemReason(error) + ".");
    }
}

void RestoreSite::Abandon() {
    copying_ = false;
    try {
        Write({});
    } catch (const std::system_error&) {
        // The next restore finds only a copy to remove.
    }
}

std::filesystem::path RestoreSite::SwapIn(const std::string& aside) {
    const int parent = parent_.get();
    const std::string data_name = data_.filename().string();
    const std::string staging = StagingNameOf(data_);
    // Within this run the disk keeps its inode numbers: they tell where the copy went if a step fails.
    const auto restored = FolderInode(parent, staging);
    const bool old = IsFolder(parent, data_name);
    if (!restored)
        throw BackupError("A cópia restaurada " + Quoted(Staging()) +
                          " foi movida ou apagada: a pasta de dados ficou como estava.");
    if (!old && Exists(parent, data_name))
        throw BackupError(Quoted(data_) + " não é uma pasta: a restauração não a substitui.");
    if (Exists(parent, aside))
        throw BackupError("Já existe " + Quoted(data_.parent_path() / aside) +
                          ": a pasta de dados ficou como estava.");
    copying_ = false; // from here on the record tells the swap, and only a recovery clears it
    try {
        const std::string token = RandomToken();
        PlaceMarker(parent, staging, token);
        Write(std::string(kSwapping) + " " + token + " " + (old ? "1" : "0") + " " + aside + "\n");
        if (!old) {
            files_.Rename(parent, staging, parent, data_name);
        } else if (files_.Exchange(parent, staging, data_name)) {
            Durable(parent);
            files_.Rename(parent, staging, parent, aside);
        } else {
            files_.Rename(parent, data_name, parent, aside);
            Durable(parent);
            files_.Rename(parent, staging, parent, data_name);
        }
        Durable(parent);
        RemoveMarker(parent, data_name);
        Write({});
    } catch (const std::system_error& error) {
        const std::string reason = SystemReason(error);
        try {
            PutInOrder();
        } catch (const BackupError&) {
        }
        const bool swapped = FolderInode(parent, data_name) == restored;
        throw BackupError(
            swapped ? "Os dados restaurados já estão em " + Quoted(data_) +
                          ", mas a restauração não terminou como devia: " + reason + "."
                    : "A pasta de dados " + Quoted(data_) +
                          " não pôde ser trocada pela cópia restaurada e ficou como estava: " + reason + ".");
    }
    return old ? data_.parent_path() / aside : std::filesystem::path();
}

RestoreRecovery RecoverRestore(const std::filesystem::path& data) {
    if (data.empty())
        return {};
    // The restore wrote its record beside the folder the data is, where a link leads.
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(data, error);
    if (error || !std::filesystem::exists(resolved.parent_path() / RecordName(resolved), error))
        return {};
    try {
        return {RestoreSite(resolved, SystemFileOperations()).Recovered(), false};
    } catch (const DestinationBusy&) {
        return {}; // that restore puts it in order
    } catch (const BackupError& failure) {
        return {failure.what(), true};
    }
}

} // namespace platform
