#include "byte_size.h"
#include "folder_copy.h"
#include "folder_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_set>

namespace platform {
namespace {

// Big enough for the kernel to copy efficiently, small enough to cancel and show progress often.
constexpr std::uint64_t kChunk = 8 << 20;
// Several files at once: even a 2-core machine waits mostly on the disk and on metadata, and
// more requests in flight keep the disk busy (measured: 8 beat 4 and 16 on small files).
constexpr unsigned kWorkers = 8;

std::string Quoted(const std::filesystem::path& path) { return "«" + path.string() + "»"; }

[[noreturn]] void FailSystem() { throw std::system_error(errno, std::generic_category()); }

// Thrown inside a file's copy when the copy is stopping: not a failure of that file.
struct Stopped {};

bool Inside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    if (outer.empty())
        return false;
    // Links resolved where the folders can be read; written form where they cannot.
    const auto resolved = [](const std::filesystem::path& path) {
        std::error_code error;
        auto canonical = std::filesystem::weakly_canonical(path, error);
        return error ? std::filesystem::absolute(path, error).lexically_normal() : canonical;
    };
    const auto folder = resolved(outer);
    const auto candidate = resolved(inner);
    auto folder_part = folder.begin();
    auto candidate_part = candidate.begin();
    for (; folder_part != folder.end() && !folder_part->empty(); ++folder_part, ++candidate_part)
        if (candidate_part == candidate.end() || *folder_part != *candidate_part)
            return false;
    return true;
}

void SetTimes(const std::filesystem::path& path, const PlanEntry& entry, int flags = 0) {
    const timespec times[2] = {entry.accessed, entry.modified};
    if (::utimensat(AT_FDCWD, path.c_str(), times, flags) != 0)
        FailSystem();
}

// Removes whatever sits where an entry of another kind must go; a file of the same kind is
// overwritten in place.
void ClearSlot(const std::filesystem::path& path, PlanEntry::Kind kind) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode)) {
        if (kind != PlanEntry::Kind::Directory)
            std::filesystem::remove_all(path);
    } else if (kind != PlanEntry::Kind::File || !S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0) {
        if (::unlink(path.c_str()) != 0)
            FailSystem();
    }
}

class UniqueDir {
public:
    explicit UniqueDir(const std::filesystem::path& folder) {
        descriptor_.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!descriptor_)
            FailSystem();
    }
    int get() const { return descriptor_.get(); }

private:
    UniqueFd descriptor_;
};

class FolderCopier {
public:
    FolderCopier(const std::filesystem::path& source, const std::filesystem::path& destination,
                 FileOperations& files, CopyQuestions& questions, CopyProgress& progress,
                 std::atomic<bool>& cancel)
        : source_(source), destination_(destination), staging_(StagingFolder(destination)), files_(files),
          questions_(questions), progress_(progress), cancel_(cancel) {}

    CopyResult Run() {
        result_.destination = destination_;
        result_.staging = staging_;
        if (Inside(destination_, source_) || Inside(staging_, source_))
            throw CopyError("A pasta de destino " + Quoted(destination_) + " fica dentro da pasta de dados " +
                            Quoted(source_) + ": escolha outra pasta.");

        plan_ = ScanFolder(
            source_,
            [this](const std::filesystem::path& folder, const std::string& why) { return Ask(folder, why); },
            progress_, cancel_);
        result_.skipped = plan_.skipped;
        result_.not_copied = plan_.not_copied;
        if (cancel_)
            return Stop(CopyOutcome::Cancelled);
        CheckSpace();

        std::error_code error;
        result_.earlier_backup = std::filesystem::exists(destination_, error);
        progress_.phase = CopyPhase::Copying;
        MakeStagingRoot();
        for (const auto& entry : plan_.entries)
            if (entry.kind == PlanEntry::Kind::Directory)
                MakeFolder(entry);
        CopyFiles();
        for (const auto& entry : plan_.entries)
            if (entry.kind == PlanEntry::Kind::Symlink)
                MakeLink(entry);
        if (fatal_)
            std::rethrow_exception(fatal_);
        if (cancel_)
            return Stop(CopyOutcome::Cancelled);
        if (!result_.skipped.empty())
            return Stop(CopyOutcome::Incomplete);

        progress_.phase = CopyPhase::Finishing;
        Finish();
        return result_;
    }

private:
    enum class Attempted { Done, Skipped, Stopped };

    // What was copied stays in the staging folder, its folders with their own modes and times
    // where they can be set: it is not a backup, and nothing of it is lost if they cannot.
    CopyResult Stop(CopyOutcome outcome) {
        result_.outcome = outcome;
        if (staging_made_) {
            try {
                ApplyFolderMetadata(staging_);
            } catch (const std::system_error&) {
            }
        }
        return result_;
    }

    bool Stopping() const { return cancel_ || failed_; }

    // One question at a time, whichever thread asks; none once the copy is stopping.
    FileErrorAnswer Ask(const std::filesystem::path& file, const std::string& why) {
        const std::lock_guard lock(question_);
        if (Stopping())
            return FileErrorAnswer::Cancel;
        const FileErrorAnswer answer = questions_.AskAboutFile(file, why);
        if (answer == FileErrorAnswer::Cancel)
            cancel_ = true;
        return answer;
    }

    void CheckSpace() {
        std::uint64_t available = 0;
        try {
            available = files_.FreeSpace(destination_);
        } catch (const std::system_error& error) {
            throw CopyError("Não foi possível saber o espaço livre em " + Quoted(destination_.parent_path()) +
                            ": " + error.code().message());
        }
        if (plan_.required_space > available)
            throw CopyError("Não há espaço suficiente em " + Quoted(destination_.parent_path()) +
                            ": a cópia precisa de " + FormatBytes(plan_.required_space) + " e há " +
                            FormatBytes(available) + " livres.");
    }

    // A full disk or a destination that went away ends the copy at once; other failures are
    // the file's own and can be asked about.
    bool Fatal(const std::system_error& error) {
        const int code = error.code().value();
        std::string why;
        struct stat info {};
        if (code == ENOSPC || code == EDQUOT)
            why = "O disco de destino ficou cheio.";
        else if (::stat(staging_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            why = "A pasta de destino " + Quoted(destination_.parent_path()) + " deixou de estar acessível.";
        else
            return false;
        const std::lock_guard lock(result_lock_);
        if (!failed_.exchange(true))
            fatal_ = std::make_exception_ptr(CopyError(why));
        return true;
    }

    // Runs the action until it works, asking the operator about each failure.
    Attempted Attempt(
        const PlanEntry& entry, const std::function<void()>& action,
        const std::function<void()>& undo = [] {}) {
        for (;;) {
            if (Stopping())
                return Attempted::Stopped;
            try {
                action();
                return Attempted::Done;
            } catch (const Stopped&) {
                undo();
                return Attempted::Stopped;
            } catch (const std::system_error& error) {
                undo();
                if (Fatal(error))
                    return Attempted::Stopped;
                const std::string why = error.code().message();
                switch (Ask(source_ / entry.relative, why)) {
                case FileErrorAnswer::Retry:
                    continue;
                case FileErrorAnswer::Skip: {
                    const std::lock_guard lock(result_lock_);
                    result_.skipped.push_back({entry.relative, why});
                    if (entry.kind == PlanEntry::Kind::Directory)
                        skipped_folders_.insert(entry.relative.string());
                    return Attempted::Skipped;
                }
                case FileErrorAnswer::Cancel:
                    return Attempted::Stopped;
                }
            }
        }
    }

    // Under a folder the operator skipped: its contents are skipped with it.
    bool UnderSkipped(const PlanEntry& entry) {
        const std::lock_guard lock(result_lock_);
        for (auto folder = entry.relative.parent_path(); !folder.empty(); folder = folder.parent_path())
            if (skipped_folders_.count(folder.string()) != 0)
                return true;
        return false;
    }

    void MakeStagingRoot() {
        try {
            if (destination_.has_parent_path())
                std::filesystem::create_directories(destination_.parent_path());
            ClearSlot(staging_, PlanEntry::Kind::Directory);
            reused_ = ::mkdir(staging_.c_str(), 0700) != 0;
            if (reused_ && errno != EEXIST)
                FailSystem();
            if (::chmod(staging_.c_str(), 0700) != 0)
                FailSystem();
            staging_made_ = true;
        } catch (const std::system_error& error) {
            if (error.code().value() == ENOSPC || error.code().value() == EDQUOT)
                throw CopyError("O disco de destino está cheio.");
            throw CopyError("Não foi possível criar a pasta " + Quoted(staging_) + ": " +
                            error.code().message());
        }
    }

    // Folders stay writable while the copy fills them; their own modes and times come last.
    void MakeFolder(const PlanEntry& entry) {
        if (UnderSkipped(entry))
            return;
        const auto target = staging_ / entry.relative;
        Attempt(entry, [&] {
            if (reused_)
                ClearSlot(target, PlanEntry::Kind::Directory);
            if (::mkdir(target.c_str(), 0700) != 0 && (errno != EEXIST || ::chmod(target.c_str(), 0700) != 0))
                FailSystem();
        });
    }

    void CopyFiles() {
        std::vector<const PlanEntry*> queue;
        for (const auto& entry : plan_.entries)
            if (entry.kind == PlanEntry::Kind::File)
                queue.push_back(&entry);
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            for (std::size_t i = next++; i < queue.size() && !Stopping(); i = next++)
                CopyFile(*queue[i]);
        };
        std::vector<std::jthread> workers;
        for (unsigned i = 0; i < std::min<std::size_t>(kWorkers, queue.size()); ++i)
            workers.emplace_back(work);
    }

    void CopyFile(const PlanEntry& entry) {
        const auto target = staging_ / entry.relative;
        std::uint64_t credited = 0;
        Attempted attempted = Attempted::Skipped;
        if (!UnderSkipped(entry))
            attempted = Attempt(
                entry, [&] { CopyFileOnce(entry, source_ / entry.relative, target, credited); },
                [&] {
                    progress_.bytes_done -= std::exchange(credited, 0);
                    ::unlink(target.c_str());
                });
        if (attempted == Attempted::Stopped)
            return;
        // Done or skipped, the file counts in full, holes included, so the figures reach their totals.
        progress_.bytes_done += entry.size - credited;
        progress_.files_done += 1;
    }

    void Credit(std::uint64_t bytes, std::uint64_t& credited) {
        credited += bytes;
        progress_.bytes_done += bytes;
    }

    void CopyFileOnce(const PlanEntry& entry, const std::filesystem::path& from,
                      const std::filesystem::path& to, std::uint64_t& credited) {
        if (reused_)
            ClearSlot(to, PlanEntry::Kind::File);
        UniqueFd source = files_.OpenSource(from);
        UniqueFd target = files_.CreateTarget(to);
        struct stat info {};
        if (::fstat(source.get(), &info) != 0)
            FailSystem();
        const auto size = static_cast<std::uint64_t>(info.st_size);
        if (!files_.CloneFile(source.get(), target.get())) {
            if (entry.Sparse())
                CopySparse(source.get(), target.get(), size, credited);
            else
                CopyRange(source.get(), target.get(), 0, size, credited);
        }
        if (::fchmod(target.get(), info.st_mode & 07777) != 0)
            FailSystem();
        const timespec times[2] = {info.st_atim, info.st_mtim};
        if (::futimens(target.get(), times) != 0)
            FailSystem();
        if (::close(target.release()) != 0)
            FailSystem();
    }

    void CopyRange(int source, int target, std::uint64_t from, std::uint64_t to, std::uint64_t& credited) {
        for (std::uint64_t offset = from; offset < to;) {
            if (Stopping())
                throw Stopped{};
            const std::uint64_t length = std::min(kChunk, to - offset);
            // Ask for the next piece of a large file while this one is copied.
            if (length == kChunk && offset + length < to)
                ::posix_fadvise(source, static_cast<off_t>(offset + length), static_cast<off_t>(kChunk),
                                POSIX_FADV_WILLNEED);
            const std::uint64_t copied = files_.CopyChunk(source, target, offset, length);
            if (copied == 0)
                return; // the file got shorter since the scan
            // Start writing a large file's piece to the disk now, while the next is read, rather
            // than all at the final flush; this waits for nothing. Small files are left to the
            // flush, which writes them together.
            if (copied == kChunk)
                ::sync_file_range(target, static_cast<off_t>(offset), static_cast<off_t>(copied),
                                  SYNC_FILE_RANGE_WRITE);
            offset += copied;
            Credit(copied, credited);
        }
    }

    // Only the data is copied; the holes between stay holes, and the length is set at the end.
    void CopySparse(int source, int target, std::uint64_t size, std::uint64_t& credited) {
        for (off_t position = 0; static_cast<std::uint64_t>(position) < size;) {
            const off_t data = ::lseek(source, position, SEEK_DATA);
            if (data < 0 && errno == ENXIO)
                break;
            if (data < 0)
                FailSystem();
            off_t hole = ::lseek(source, data, SEEK_HOLE);
            if (hole < 0)
                FailSystem();
            hole = std::min<off_t>(hole, static_cast<off_t>(size));
            CopyRange(source, target, static_cast<std::uint64_t>(data), static_cast<std::uint64_t>(hole),
                      credited);
            position = hole;
        }
        if (::ftruncate(target, static_cast<off_t>(size)) != 0)
            FailSystem();
    }

    void MakeLink(const PlanEntry& entry) {
        if (UnderSkipped(entry) || Stopping())
            return;
        const auto target = staging_ / entry.relative;
        const Attempted attempted = Attempt(entry, [&] {
            if (reused_)
                ClearSlot(target, PlanEntry::Kind::Symlink);
            if (::symlink(entry.link_target.c_str(), target.c_str()) != 0)
                FailSystem();
            SetTimes(target, entry, AT_SYMLINK_NOFOLLOW);
        });
        if (attempted != Attempted::Stopped)
            progress_.files_done += 1;
    }

    // Modes and times of the folders, deepest first, once nothing more goes into them.
    void ApplyFolderMetadata(const std::filesystem::path& root) {
        for (auto entry = plan_.entries.rbegin(); entry != plan_.entries.rend(); ++entry) {
            if (entry->kind != PlanEntry::Kind::Directory ||
                skipped_folders_.count(entry->relative.string()) != 0 || UnderSkipped(*entry))
                continue;
            const auto folder = root / entry->relative;
            if (::chmod(folder.c_str(), entry->mode) != 0)
                FailSystem();
            SetTimes(folder, *entry);
        }
        if (::chmod(root.c_str(), plan_.root.mode) != 0)
            FailSystem();
        SetTimes(root, plan_.root);
    }

    // The data reaches the disk before the backup takes its name: one flush of the whole
    // filesystem, far cheaper than flushing every file.
    static void SyncFilesystem(const std::filesystem::path& folder) {
        if (::syncfs(UniqueDir(folder).get()) != 0)
            FailSystem();
    }

    void Finish() {
        try {
            struct stat info {};
            if (::lstat(destination_.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                SyncFilesystem(staging_);
                MergeIntoDestination();
                ApplyFolderMetadata(destination_);
                std::filesystem::remove_all(staging_);
                SyncFilesystem(destination_);
                return;
            }
            ApplyFolderMetadata(staging_);
            SyncFilesystem(staging_);
            ClearSlot(destination_, PlanEntry::Kind::Directory);
            if (::rename(staging_.c_str(), destination_.c_str()) != 0)
                FailSystem();
            if (::fsync(UniqueDir(destination_.has_parent_path() ? destination_.parent_path() : ".").get()) !=
                0)
                FailSystem();
        } catch (const std::system_error& error) {
            throw CopyError("A cópia terminou, mas não pôde ser gravada como " + Quoted(destination_) + ": " +
                            error.code().message() + ". Ela ficou em " + Quoted(staging_) + ".");
        }
    }

    // A second backup of the day: each copied file replaces the earlier one; what only the
    // earlier backup has stays.
    void MergeIntoDestination() {
        if (::chmod(destination_.c_str(), 0700) != 0)
            FailSystem();
        for (const auto& entry : plan_.entries) {
            const auto from = staging_ / entry.relative;
            const auto to = destination_ / entry.relative;
            ClearSlot(to, entry.kind);
            if (entry.kind == PlanEntry::Kind::Directory) {
                if (::mkdir(to.c_str(), 0700) != 0 && (errno != EEXIST || ::chmod(to.c_str(), 0700) != 0))
                    FailSystem();
            } else if (::rename(from.c_str(), to.c_str()) != 0) {
                FailSystem();
            }
        }
    }

    std::filesystem::path source_;
    std::filesystem::path destination_;
    std::filesystem::path staging_;
    FileOperations& files_;
    CopyQuestions& questions_;
    CopyProgress& progress_;
    std::atomic<bool>& cancel_;

    CopyPlan plan_;
    CopyResult result_;
    std::mutex question_;
    std::mutex result_lock_;
    std::unordered_set<std::string> skipped_folders_;
    // The staging folder was left by an earlier copy: anything in it may stand in the way.
    bool reused_ = false;
    bool staging_made_ = false;
    std::atomic<bool> failed_{false};
    std::exception_ptr fatal_;
};

} // namespace

std::filesystem::path StagingFolder(const std::filesystem::path& destination) {
    std::filesystem::path staging = destination;
    if (!staging.has_filename())
        staging = staging.parent_path();
    return staging += ".incompleto";
}

CopyResult CopyFolder(const std::filesystem::path& source, const std::filesystem::path& destination,
                      FileOperations& files, CopyQuestions& questions, CopyProgress& progress,
                      std::atomic<bool>& cancel) {
    return FolderCopier(source, destination, files, questions, progress, cancel).Run();
}

} // namespace platform
