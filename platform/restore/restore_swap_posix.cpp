/*
 * Replaces a data folder with its restored copy by renaming folders, keeping a small locked record
 * beside them that says how far the work got. Opening a RestoreSite takes the lock first and then
 * reads the record, so leftovers of an interrupted run are settled before new work begins. A
 * restore then calls BeginCopy, fills the folder named by Staging, and ends with SwapIn or
 * Abandon. The record reaches the disk before the folders it speaks of are changed, and is emptied
 * after them; an empty record means nothing is pending. Folders are recognised by inode number,
 * which a rename keeps.
 */
#include "posix/open_below.h"
#include "posix/quoted.h"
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

// The record's first word. Both words stay on the disk between runs, so changing one would leave
// an interrupted restore's record unrecognised.
constexpr const char* kCopying = "copiando";
constexpr const char* kSwapping = "trocando";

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

// A swap under way: the inode numbers of the data folder that was there (0 for none) and of the
// restored copy, and the name the old data goes to.
struct Swap {
    // 0 can mean "none" because SwapIn writes it when no data folder was there.
    std::uint64_t data = 0;
    std::uint64_t restored = 0;
    std::string aside;
};

// Reads what SwapIn writes: "trocando 120 450 dados.antes-da-restauracao-x" gives data 120,
// restored 450 and the rest as aside. Missing numbers, another first word or an unexpected name
// give nothing, which PutInOrder treats as a state it does not know.
std::optional<Swap> ParseSwap(const std::string& text, const std::string& data_name) {
    std::istringstream in(text);
    std::string step;
    Swap swap;
    if (!(in >> step >> swap.data >> swap.restored) || step != kSwapping)
        return std::nullopt;
    // Drops the one space after the second number, so that getline takes the whole name, inner
    // spaces included.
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

// Compares the record with the folders now on the disk, then finishes the swap or drops the copy.
// The record is cleared last, so a crash in here leaves it for the next opening to repeat the
// work.
void RestoreSite::PutInOrder() {
    const std::string text = Read();
    if (text.empty())
        return;
    const int parent = parent_.get();
    const std::string data_name = data_.filename().string();
    const std::string staging = StagingNameOf(data_);
    try {
        // The data folder needs no look here: SwapIn replaces this word before its first rename.
        if (text.starts_with(kCopying)) {
            // The copy never reached the data folder: what was made of it goes.
            if (FolderInode(parent, staging))
                files_.RemoveFolder(parent, staging);
            recovered_ = "Uma restauração interrompida antes da troca foi desfeita: a pasta de dados " +
                         Quoted(data_) + " ficou como estava.";
            Write({});
            return;
        }
        const std::optional<Swap> swap = ParseSwap(text, data_name);
        // A missing folder gives an empty optional, which equals no recorded number, so the
        // comparisons below need no separate test for it.
        const auto in_data = FolderInode(parent, data_name);
        const auto in_staging = FolderInode(parent, staging);
        const auto in_aside = swap ? FolderInode(parent, swap->aside) : std::nullopt;
        const std::filesystem::path aside =
            swap ? data_.parent_path() / swap->aside : std::filesystem::path();
        if (swap && in_data == swap->restored) {
            // Swapped in one step: the old data still has the copy's name.
            if (swap->data != 0 && in_staging == swap->data) {
                // With 120 and 450 recorded, the data name holding 450 and the staging name 120
                // means the exchange happened but the old data did not get its own name yet.
                files_.Rename(parent, staging, parent, swap->aside);
                // Must come before the record is cleared, or a crash could keep the empty record
                // and lose the rename.
                Durable(parent);
            }
            recovered_ =
                "Uma restauração interrompida foi concluída: a pasta de dados " + Quoted(data_) +
                " tem os dados restaurados" +
                (swap->data != 0 ? "; os dados anteriores estão em " + Quoted(aside) : std::string()) + ".";
        } else if (swap && swap->data != 0 && in_data == swap->data) {
            // The folder goes only if it is the very copy the record names; another one under that
            // name is left alone.
            if (in_staging == swap->restored)
                files_.RemoveFolder(parent, staging);
            recovered_ = "Uma restauração interrompida antes da troca foi desfeita: a pasta de dados " +
                         Quoted(data_) + " ficou como estava.";
        } else if (swap && !in_data && !Exists(parent, data_name) && in_staging == swap->restored) {
            // Renamed in two steps, interrupted between them: the old data is aside already.
            files_.Rename(parent, staging, parent, data_name);
            Durable(parent);
            recovered_ = "Uma restauração interrompida foi concluída: a pasta de dados " + Quoted(data_) +
                         " tem os dados restaurados" +
                         (in_aside ? "; os dados anteriores estão em " + Quoted(aside) : std::string()) + ".";
        } else {
            // The record stays as it is, so later openings stop here too until the folders or the
            // record change.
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

// The record goes first: a crash during the removal or the copying that follows is then found as
// "copiando" and the partial copy is removed.
void RestoreSite::BeginCopy() {
    try {
        Write(kCopying);
        Durable(parent_.get()); // the record itself survives a crash
        const std::string staging = StagingNameOf(data_);
        if (Exists(parent_.get(), staging))
            files_.RemoveFolder(parent_.get(), staging);
    } catch (const std::system_error& error) {
        throw BackupError("Não foi possível preparar a restauração em " + Quoted(data_.parent_path()) + ": " +
                          SystemReason(error) + ".");
    }
}

// Clears only the record; a staging folder still there is removed by the next BeginCopy.
void RestoreSite::Abandon() {
    try {
        Write({});
    } catch (const std::system_error&) {
        // The next restore finds only a copy to remove.
    }
}

// `aside` must be a plain name starting with the data folder's name and ".antes-da-restauracao-".
// It is not checked here, but ParseSwap rejects any other, and an interrupted swap could then not
// be put in order.
std::filesystem::path RestoreSite::SwapIn(const std::string& aside) {
    const int parent = parent_.get();
    const std::string data_name = data_.filename().string();
    const std::string staging = StagingNameOf(data_);
    const auto restored = FolderInode(parent, staging);
    const auto old = FolderInode(parent, data_name);
    if (!restored)
        throw BackupError("A cópia restaurada " + Quoted(Staging()) +
                          " foi movida ou apagada: a pasta de dados ficou como estava.");
    // FolderInode found no folder, yet something has the name: a file or a link, which must not be
    // renamed over or moved away.
    if (!old && Exists(parent, data_name))
        throw BackupError(Quoted(data_) + " não é uma pasta: a restauração não a substitui.");
    // Checked beforehand because a rename can silently replace an empty folder.
    if (Exists(parent, aside))
        throw BackupError("Já existe " + Quoted(data_.parent_path() / aside) +
                          ": a pasta de dados ficou como estava.");
    try {
        // On the disk before the first rename, with both inode numbers, so that PutInOrder can
        // tell from any point between the steps which folder is which.
        Write(std::string(kSwapping) + " " + std::to_string(old.value_or(0)) + " " +
              std::to_string(*restored) + " " + aside + "\n");
        if (!old) {
            files_.Rename(parent, staging, parent, data_name);
        } else if (files_.Exchange(parent, staging, data_name)) {
            // Makes the exchange durable before the old data is moved on from the staging name.
            Durable(parent);
            files_.Rename(parent, staging, parent, aside);
        } else {
            // Without an exchange the data name is briefly missing. A crash at that point leaves
            // the staging folder with the restored number and no data folder, which PutInOrder
            // completes.
            files_.Rename(parent, data_name, parent, aside);
            Durable(parent);
            files_.Rename(parent, staging, parent, data_name);
        }
        Durable(parent);
        Write({});
    } catch (const std::system_error& error) {
        const std::string reason = SystemReason(error);
        try {
            // The same recovery as at opening, tried at once: it may still finish the swap. If it
            // fails too, the first error is the one reported.
            PutInOrder();
        } catch (const BackupError&) {
        }
        // Decided by what the data name holds now, since the recovery above may have completed the
        // swap after the error.
        const bool swapped = FolderInode(parent, data_name) == restored;
        throw BackupError(
            swapped ? "Os dados restaurados já estão em " + Quoted(data_) +
                          ", mas a restauração não terminou como devia: " + reason + "."
                    : "A pasta de dados " + Quoted(data_) +
                          " não pôde ser trocada pela cópia restaurada e ficou como estava: " + reason + ".");
    }
    // Empty when there was no data folder, as nothing was set aside.
    return old ? data_.parent_path() / aside : std::filesystem::path();
}

std::string RecoverRestore(const std::filesystem::path& data) {
    const std::string record = RecordName(data);
    std::error_code error;
    // Looked for first because opening a RestoreSite creates the record; a start-up with nothing
    // pending would otherwise leave a new file there.
    if (data.empty() || !std::filesystem::exists(data.parent_path() / record, error))
        return {};
    try {
        // The constructor does the whole recovery; the object is dropped at once, and the lock
        // with it.
        return RestoreSite(std::filesystem::weakly_canonical(data, error), SystemFileOperations())
            .Recovered();
    } catch (const DestinationBusy&) {
        return {}; // that restore puts it in order
    } catch (const BackupError& failure) {
        return failure.what();
    }
}

} // namespace platform
