/*
 * Turns an open source folder into one flat list of plan entries, in which those below the root
 * name their parent by index. Eight threads take folders from a shared queue, read them outside
 * the lock and publish what they find in batches under it, which also queues the subfolders. The
 * scan ends when no folder is queued or being read, when the cancel flag is set or when a reader
 * throws. Opening the source is a separate, earlier step: its descriptor is the root from which
 * the scan's relative paths start.
 */
#include "copy/folder_scan.h"
#include "posix/open_below.h"
#include "posix/quoted.h"
#include "posix/system_reason.h"
#include "posix/worker_thread.h"
#include "store/backup_layout.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

// Several folders are read at once: with a cold cache, reading a tree's metadata is mostly
// waiting on the disk.
constexpr unsigned kScanThreads = 8;
// Entries of a folder handed to the plan at a time, so a huge folder is never held twice.
constexpr std::size_t kBatch = 4096;

struct IdentityHash {
    // Inode numbers are unique only within one device, so both parts go into the hash.
    std::size_t operator()(const FileIdentity& id) const noexcept {
        return std::hash<ino_t>()(id.inode) * 31 + std::hash<dev_t>()(id.device);
    }
};

// An entry as read from its folder, before it has a place in the plan.
struct Found {
    PlanEntry entry;
    std::string name;
    std::string link_target;
    FileIdentity identity;
    // Set for a regular file with more than one link; Publish then looks its identity up among the
    // names already placed.
    bool several_names = false;
};

// Called only for what is no folder, file or link, so after sockets and pipes just character and
// block devices remain.
std::string SpecialReason(mode_t mode) {
    if (S_ISSOCK(mode))
        return "é um socket, que não se copia";
    if (S_ISFIFO(mode))
        return "é um pipe, que não se copia";
    return "é um dispositivo, que não se copia";
}

// Fills in what the status alone tells. Name, parent and the HardLink kind are left to Publish,
// which knows the entry's place; a folder keeps the kind a new PlanEntry starts with.
PlanEntry EntryOf(const struct stat& info) {
    PlanEntry entry;
    entry.mode = static_cast<std::uint16_t>(info.st_mode & 07777);
    entry.accessed = Nanoseconds(info.st_atim);
    entry.modified = Nanoseconds(info.st_mtim);
    entry.owner = info.st_uid;
    entry.group = info.st_gid;
    if (S_ISREG(info.st_mode)) {
        entry.kind = PlanEntry::Kind::File;
        entry.size = static_cast<std::uint64_t>(info.st_size);
        // st_blocks counts units of 512 bytes, so this is the space taken on the disk: a file of
        // 1048576 bytes with 8 blocks gets 4096. The field means something else for the other
        // kinds, as Publish shows.
        entry.extra = static_cast<std::uint64_t>(info.st_blocks) * 512;
    } else if (S_ISLNK(info.st_mode)) {
        entry.kind = PlanEntry::Kind::Symlink;
    }
    return entry;
}

std::string ReadLink(int folder, const char* name, off_t size_hint) {
    std::string target(static_cast<std::size_t>(size_hint > 0 ? size_hint : 256), '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(folder, name, target.data(), target.size());
        if (length < 0)
            return {};
        // readlinkat cuts a long target without an error, so only a result shorter than the buffer
        // is known to be whole. A target of 10 bytes read into 10 fills it, and is read again into
        // 20.
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

class Scanner {
public:
    Scanner(int source, FileOperations& files, const EarlierBackup* earlier, const AskAboutFolder& ask,
            CopyProgress& progress, const std::atomic<bool>& cancel)
        : source_(source), files_(files), earlier_(earlier), ask_(ask), progress_(progress), cancel_(cancel) {
    }

    // Good for one call: the plan is moved out at the end. The plan is touched without the mutex
    // only here, before the readers start and after they have finished.
    CopyPlan Run() {
        struct stat info {};
        if (::fstat(source_, &info) != 0)
            throw std::system_error(errno, std::generic_category());
        // The source itself is entry 0, so its children get 0 as their parent; the empty relative
        // path queued next stands for it.
        plan_.entries.push_back(EntryOf(info));
        pending_.push_back({0, {}});
        std::vector<WorkerThread> readers;
        for (unsigned i = 0; i < kScanThreads; ++i)
            readers.emplace_back([this] {
                try {
                    ReadFolders();
                } catch (...) {
                    // The failed reader never lowers outstanding_, so the others would not see it
                    // reach zero; this flag is what ends their loops.
                    Abandon();
                    throw;
                }
            });
        for (WorkerThread& reader : readers)
            reader.Finish();
        return std::move(plan_);
    }

private:
    struct Pending {
        std::uint32_t index;
        std::string relative;
    };

    // The earlier backup's folder matching the one being read, opened when first needed.
    struct EarlierFolder {
        UniqueFd folder;
        bool tried = false;
    };

    void ReadFolders() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // The cancel flag is set from outside without a notification: look at it now and then.
            changed_.wait_for(lock, std::chrono::milliseconds(50), [this] {
                return !pending_.empty() || outstanding_ == 0 || cancel_ || abandoned_;
            });
            if (outstanding_ == 0 || cancel_ || abandoned_)
                break;
            // The wait also ends by its timeout, with nothing queued while other readers may still
            // find folders.
            if (pending_.empty())
                continue;
            const Pending folder = std::move(pending_.back());
            pending_.pop_back();
            // ReadFolder takes the mutex itself to publish, so calling it with the lock held would
            // block this thread on itself.
            lock.unlock();
            ReadFolder(folder);
            lock.lock();
            // Lowered only after the folder's subfolders were counted, so zero means that no more
            // can appear. A root with two empty subfolders takes it from 1 to 3, then 2, 1 and 0.
            outstanding_ -= 1;
            changed_.notify_all();
        }
        changed_.notify_all();
    }

    // A reader failed: the others stop too, and the scan raises its failure.
    void Abandon() {
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
        changed_.notify_all();
    }

    UniqueFd OpenToRead(const Pending& folder) {
        for (;;) {
            try {
                return files_.OpenFolder(source_, folder.relative);
            } catch (const std::system_error& error) {
                const int code = error.code().value();
                // The folder's own entry is already in the plan and stays, with nothing below it.
                // Nothing is listed as skipped, so this alone does not make the copy incomplete.
                if (code == ENOENT || code == ENOTDIR || code == ELOOP)
                    return {}; // removed or replaced since its parent was read
                const std::string reason = SystemReason(code);
                // Asked without the mutex, so the other readers go on; several of them may ask at
                // the same time, and the callback must allow for that.
                switch (ask_(folder.relative, reason)) {
                case FileErrorAnswer::Retry:
                    continue;
                case FileErrorAnswer::Skip:
                    Leave(folder.relative, reason);
                    return {};
                // Nothing is listed here: the readers stop because a Cancel answer also sets the
                // cancel flag.
                case FileErrorAnswer::Cancel:
                    return {};
                }
            }
        }
    }

    void ReadFolder(const Pending& folder) {
        const UniqueFd opened = OpenToRead(folder);
        if (!opened)
            return;
        std::vector<Found> batch;
        EarlierFolder earlier;
        std::size_t read = 0;
        try {
            files_.ListFolder(opened.get(), [&](const char* name) {
                if (++read % 256 == 0 && cancel_)
                    return false;
                Examine(folder, opened.get(), name, batch, earlier);
                if (batch.size() == kBatch)
                    Publish(folder, batch);
                return true;
            });
        } catch (const std::system_error& error) {
            Leave(folder.relative, "a pasta não pôde ser lida até o fim: " + SystemReason(error));
        }
        // Hands over the last, partly filled batch, also after a failed listing, so what was read
        // before the failure is kept. A folder of 10000 files goes in as 4096, 4096 and 1808.
        Publish(folder, batch);
    }

    // Looks at one entry of the open folder: a file, folder or link goes into the batch; anything
    // else, or what cannot be examined, is listed.
    void Examine(const Pending& folder, int descriptor, const char* name, std::vector<Found>& batch,
                 EarlierFolder& earlier) {
        const std::string relative =
            folder.relative.empty() ? std::string(name) : folder.relative + '/' + name;
        struct stat info {};
        try {
            info = files_.Examine(descriptor, name);
        } catch (const std::system_error& error) {
            if (error.code().value() != ENOENT) // else gone since it was listed
                Leave(relative, "não pôde ser examinado: " + SystemReason(error));
            return;
        }
        if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
            const std::lock_guard lock(mutex_);
            // Kept apart from skipped: only entries there make the copy end as incomplete, so a
            // socket in the data folder does not hold a backup back.
            plan_.not_copied.push_back({relative, SpecialReason(info.st_mode)});
            return;
        }
        // The link count is looked at for regular files only, since a folder's count can exceed
        // one without its having a second name.
        Found found{
            EntryOf(info), name, {}, {info.st_dev, info.st_ino}, S_ISREG(info.st_mode) && info.st_nlink > 1};
        if (S_ISLNK(info.st_mode))
            found.link_target = ReadLink(descriptor, name, info.st_size);
        // Two separate questions: whether the source still has the recorded facts, then whether
        // the copy was left alone. Only a file that passes the first and fails the second is an
        // altered copy; a file changed at the source is simply copied.
        if (S_ISREG(info.st_mode) && earlier_ != nullptr &&
            earlier_->records.Recorded(relative, FileFacts::Of(info))) {
            found.entry.unchanged = CopyUntouched(folder, earlier, name, info);
            if (!found.entry.unchanged) {
                const std::lock_guard lock(mutex_);
                plan_.altered_copies.push_back(relative);
            }
        }
        batch.push_back(std::move(found));
    }

    // Whether the earlier backup's copy of an unchanged file is still what that backup wrote: the
    // program's own (no other account's file put in its place), the same size and time, and no
    // change of its status since the backup was sealed.
    bool CopyUntouched(const Pending& folder, EarlierFolder& earlier, const char* name,
                       const struct stat& source) {
        // Tried once per folder read, even when it fails; without the flag, a missing earlier
        // folder would be looked for again at each file.
        if (!earlier.tried) {
            earlier.tried = true;
            try {
                earlier.folder = OpenFolderBelow(earlier_->folder, folder.relative);
            } catch (const std::system_error&) {
            }
        }
        struct stat copy {};
        // The change time moves with writes, mode changes and new links, and cannot be set back
        // through the usual time calls as the modification time can. The comparison is strict:
        // with a seal of 1000, 999 passes and 1000 does not.
        return earlier.folder && ::fstatat(earlier.folder.get(), name, &copy, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(copy.st_mode) && TrustedAccount(copy.st_uid) && copy.st_size == source.st_size &&
               Nanoseconds(copy.st_mtim) == Nanoseconds(source.st_mtim) &&
               Nanoseconds(copy.st_ctim) < earlier_->records.Seal();
    }

    // What could not be read is missing from the copy, which is then incomplete.
    void Leave(const std::string& relative, const std::string& reason) {
        // Takes the mutex, so it must not be called with the lock already held.
        const std::lock_guard lock(mutex_);
        plan_.skipped.push_back({relative, reason});
    }

    // Gives the entries their places in the plan; folders are queued to be read in turn.
    void Publish(const Pending& folder, std::vector<Found>& batch) {
        // Held for the whole batch: an index is the list's size just before its entry is added,
        // and no reader can take a queued subfolder before its entry exists. A parent therefore
        // always precedes its children.
        const std::lock_guard lock(mutex_);
        for (Found& found : batch) {
            PlanEntry& entry = found.entry;
            entry.parent = folder.index;
            entry.name = plan_.names.Add(found.name);
            entry.name_length = static_cast<std::uint16_t>(found.name.size());
            const auto index = static_cast<std::uint32_t>(plan_.entries.size());
            if (found.several_names) {
                // The first name published stands for the file and later ones point to it: if "a"
                // gets index 5 and "b" index 9, entry 9 becomes a HardLink whose extra is 5. Which
                // name comes first depends on the readers' timing.
                const auto [first, added] = first_names_.try_emplace(found.identity, index);
                if (added) {
                    plan_.shared_files.emplace(index, found.identity);
                } else {
                    entry.kind = PlanEntry::Kind::HardLink;
                    entry.extra = first->second;
                }
            }
            switch (entry.kind) {
            case PlanEntry::Kind::Directory:
                pending_.push_back(
                    {index, folder.relative.empty() ? found.name : folder.relative + '/' + found.name});
                outstanding_ += 1;
                break;
            case PlanEntry::Kind::File:
                progress_.bytes_total += entry.size;
                progress_.files_total += 1;
                break;
            case PlanEntry::Kind::Symlink:
                entry.extra = plan_.names.Add(found.link_target);
                entry.extra_length = static_cast<std::uint16_t>(found.link_target.size());
                progress_.files_total += 1;
                break;
            case PlanEntry::Kind::HardLink:
                // Counts as a file but adds no bytes, because its contents were counted with the
                // first name.
                progress_.files_total += 1;
                break;
            }
            plan_.entries.push_back(entry);
        }
        batch.clear();
        changed_.notify_all();
    }

    // Borrowed: the caller keeps the descriptor open, and the objects referred to below alive,
    // until Run returns.
    int source_;
    FileOperations& files_;
    const EarlierBackup* earlier_;
    const AskAboutFolder& ask_;
    CopyProgress& progress_;
    const std::atomic<bool>& cancel_;

    // Guards the queue, the count, the abandoned flag, the plan and the first names while the
    // readers run.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Pending> pending_;
    // Folders queued or being read. It starts at 1 for the source, which Run queues without
    // counting it.
    std::size_t outstanding_ = 1;
    bool abandoned_ = false;
    CopyPlan plan_;
    std::unordered_map<FileIdentity, std::uint32_t, IdentityHash> first_names_;
};

} // namespace

UniqueFd OpenSourceFolder(const std::filesystem::path& source) {
    struct stat info {};
    // Looked at before opening so that a missing folder, an unreadable one and something that is
    // no folder each get their own message.
    if (::stat(source.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw BackupError(
                "A pasta de origem " + Quoted(source) +
                " não existe. Confira se o disco dos dados está conectado, ou chame quem cuida da "
                "instalação: a tabela path indica essa pasta como a dos dados.");
        throw BackupError("A pasta de origem " + Quoted(source) +
                          " não pode ser lida: " + SystemReason(errno) + ".");
    }
    if (!S_ISDIR(info.st_mode))
        throw BackupError(Quoted(source) + " não é uma pasta.");
    // Opening a folder for reading needs the permission to list it.
    UniqueFd folder(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        throw BackupError("A pasta de origem " + Quoted(source) +
                          " não pode ser lida: " + SystemReason(errno) + ".");
    return folder;
}

// With a null `earlier`, no file is marked unchanged and no copy is listed as altered.
CopyPlan ScanFolder(int source, FileOperations& files, const EarlierBackup* earlier,
                    const AskAboutFolder& ask, CopyProgress& progress, const std::atomic<bool>& cancel) {
    return Scanner(source, files, earlier, ask, progress, cancel).Run();
}

} // namespace platform
