#include "copy/addition_writer.h"
#include "copy/copy_job.h"
#include "copy/destination_limits.h"
#include "copy/file_copier.h"
#include "copy/folder_copy.h"
#include "copy/folder_scan.h"
#include "copy/space_check.h"
#include "copy/staging_commit.h"
#include "copy/tree_maker.h"
#include "copy/unchanged_linker.h"
#include "posix/open_below.h"
#include "posix/quoted.h"
#include "posix/system_reason.h"
#include "posix/tree_removal.h"
#include "store/backup_layout.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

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

bool ByPath(const PathReason& a, const PathReason& b) { return a.path < b.path; }

// A failure of the destination before any copying, as the operator's message.
template <typename Operation>
auto OnDestination(const std::filesystem::path& staging, Operation&& operation) {
    try {
        return operation();
    } catch (const std::system_error& error) {
        const int code = error.code().value();
        if (code == ENOSPC || code == EDQUOT)
            throw BackupError(DiskFullMessage(staging.parent_path()));
        if (code == EROFS)
            throw BackupError("O disco de destino aceita só leitura (está protegido contra gravação).");
        // The operator chose the destination, not the folder the copy is prepared in.
        if (code == EACCES || code == EPERM)
            throw BackupError("Não foi possível gravar na pasta de destino " + Quoted(staging.parent_path()) +
                              ": " + SystemReason(error) + ". " + PermissionAdvice(staging.parent_path()));
        throw BackupError("Não foi possível preparar a pasta " + Quoted(staging) + ": " +
                          SystemReason(error) + ".");
    }
}

class FolderCopier {
public:
    FolderCopier(const std::filesystem::path& source, UniqueFd source_folder, BackupStore& store,
                 const std::string& name, FileOperations& files, CopyQuestions& questions,
                 CopyProgress& progress, std::atomic<bool>& cancel, BackupAddition* addition)
        : store_(store), addition_(addition),
          job_(source, store.Path() / name, store.Path() / StagingName(name), files, questions, progress,
               cancel) {
        job_.source_folder = std::move(source_folder);
        job_.store = &store;
        job_.reserved = store.ReservedToService();
        job_.folder = store.Folder();
    }

    CopyResult Run() {
        job_.result.destination = job_.destination;
        job_.result.staging = job_.staging;
        OpenDestination();
        RefuseWhatIsInTheWay();
        if (addition_ != nullptr)
            RefuseAdditionClash(job_, *addition_);

        Scan();
        if (job_.cancel)
            return Stop(CopyOutcome::Cancelled);
        // From the staging folder's preparation on, the copy gives the earlier backup's copies
        // further names and takes them away again, which moves their change times: unless the
        // copy takes the backup's name, the earlier backup is sealed again as the copy stops, the
        // copies the scan found altered noted first, so the next backup still links to what this
        // one found untouched.
        BackupStore::ResealGuard earlier_seal(store_, job_.previous.Sealed() ? job_.earlier : std::string(),
                                              job_.plan.altered_copies);

        job_.progress.phase = CopyPhase::Preparing;
        const bool earlier_removed = PrepareStaging();
        if (job_.cancel)
            return StopBeforeCopying();
        job_.traits = OnDestination(job_.staging,
                                    [&] { return job_.files.ProbeDestination(job_.staging_folder.get()); });
        if (job_.cancel)
            return StopBeforeCopying();
        ApplyDestinationLimits(job_);
        job_.result.earlier_backup = IsFolder(job_.folder, job_.destination.filename());
        job_.failures.WatchStaging(job_.staging_folder.get());
        MakeFolders(job_);
        if (addition_ != nullptr) {
            job_.progress.phase = CopyPhase::Adding;
            if (!OnDestination(job_.staging, [&] { return WriteAddition(job_, *addition_); }))
                return Stop(CopyOutcome::Cancelled);
        }

        job_.progress.phase = CopyPhase::Linking;
        LinkUnchanged(job_);
        job_.failures.RethrowFailure();
        if (job_.cancel)
            return Stop(CopyOutcome::Cancelled);
        try {
            CheckSpace(job_, earlier_removed);
        } catch (const BackupError&) {
            RemoveFreshStaging();
            throw;
        }

        job_.progress.phase = CopyPhase::Copying;
        CopyFiles(job_);
        MakeLinks(job_);
        job_.failures.RethrowFailure();
        if (job_.cancel)
            return Stop(CopyOutcome::Cancelled);
        if (!job_.result.skipped.empty())
            return StopIncomplete();

        job_.progress.phase = CopyPhase::Finishing;
        OnDestination(job_.staging, [&] { DropVanishedFolders(job_); });
        if (!CommitStaging(job_))
            return Stop(CopyOutcome::Cancelled);
        earlier_seal.Release();
        job_.result.backup_id = job_.staging_records->Identity();
        return Stop(CopyOutcome::Complete);
    }

private:
    // The destination folder put in order (an interrupted swap completed or undone), and the
    // newest backup there whose unchanged files this one can link to.
    void OpenDestination() {
        try {
            store_.RecoverSwaps(job_.files);
            job_.earlier = store_.NewestBackup();
        } catch (const std::system_error& error) {
            throw BackupError("Não foi possível pôr em ordem os backups de " + Quoted(store_.Path()) + ": " +
                              SystemReason(error) + ".");
        }
        if (job_.earlier.empty())
            return;
        try {
            job_.earlier_folder = OpenFolderBelow(job_.folder, job_.earlier);
            store_.LoadRecords(job_.earlier, job_.previous);
            job_.result.repaired = job_.previous.Defects();
        } catch (const std::system_error&) {
            job_.earlier_folder.reset(); // then everything is copied
        }
    }

    // A file or a link where the backup's folders must go is the operator's, not ours: it is never
    // removed or replaced, and the backup does not start.
    void RefuseWhatIsInTheWay() const {
        const std::string name = job_.destination.filename();
        for (const std::string& taken : {name, StagingName(name), AsideName(name)}) {
            struct stat info {};
            if (::fstatat(job_.folder, taken.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                S_ISDIR(info.st_mode))
                continue;
            throw BackupError(
                "Já existe " + Quoted(store_.Path() / taken) + ", que não é uma pasta, no lugar de uma " +
                "pasta do backup. Ele não foi apagado: mova-o ou renomeie-o e faça o backup de novo.");
        }
    }

    void Scan() {
        const EarlierBackup earlier{job_.previous, job_.earlier_folder.get()};
        job_.plan = ScanFolder(
            job_.source_folder.get(), job_.files,
            job_.earlier_folder && !job_.previous.Empty() ? &earlier : nullptr,
            [this](const std::string& relative, const std::string& reason) {
                return job_.failures.Ask(job_.source / relative, reason);
            },
            job_.progress, job_.cancel);
        job_.result.skipped = std::move(job_.plan.skipped);
        job_.result.not_copied = std::move(job_.plan.not_copied);
        job_.previous.ForgetFacts(); // the scan marked what is unchanged
    }

    // Nothing of an earlier run's staging folder may reach a backup: it is removed, and the copy
    // starts in an empty one. Returns whether there was one.
    bool PrepareStaging() {
        return OnDestination(job_.staging, [&] {
            const int parent = job_.folder;
            const std::string name = job_.staging.filename();
            struct stat info {};
            const bool earlier = ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
            if (earlier) {
                job_.progress.clearing = true;
                const bool removed = RemoveOrSetAside(parent, name);
                job_.progress.clearing = false;
                if (!removed)
                    return true;
            }
            if (::mkdirat(parent, name.c_str(), 0700) != 0)
                FailSystem();
            job_.staging_folder = OpenFolderBelow(parent, name);
            struct stat made {};
            if (::fstat(job_.staging_folder.get(), &made) != 0)
                FailSystem();
            job_.made_owner = made.st_uid;
            job_.made_group = made.st_gid;
            job_.staging_records = store_.StartRecords(name, made.st_ino);
            return earlier;
        });
    }

    // An earlier run's staging folder goes; one this account may not remove (another account's,
    // such as the day's earlier backup its own replacement could not remove) is set aside under
    // the first free "<name>.N", as it is, for its owner to remove. Returns false when cancelled.
    bool RemoveOrSetAside(int parent, const std::string& name) {
        try {
            return RemoveTree(parent, name, job_.cancel);
        } catch (const std::system_error& error) {
            const int code = error.code().value();
            if (code != EACCES && code != EPERM)
                throw;
            for (int n = 1; n < 1000; ++n) {
                const std::string aside = name + "." + std::to_string(n);
                struct stat taken {};
                if (::fstatat(parent, aside.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
                    continue;
                job_.files.Rename(parent, name, parent, aside);
                store_.SetRecordsAside(job_.files, name, aside);
                job_.result.staging_set_aside = job_.staging.parent_path() / aside;
                job_.result.staging_set_aside_reason = SystemReason(error);
                return true;
            }
            throw;
        }
    }

    // The staging folder made for this copy holds nothing of it yet: it goes.
    void RemoveFreshStaging() {
        if (!job_.staging_folder)
            return;
        job_.staging_folder.reset();
        job_.staging_records.reset();
        const std::string name = job_.staging.filename();
        OnDestination(job_.staging, [&] {
            job_.files.RemoveFolder(job_.folder, name);
            store_.DropRecords(job_.files, name);
        });
    }

    CopyResult StopBeforeCopying() {
        RemoveFreshStaging();
        return Stop(CopyOutcome::Cancelled);
    }

    // What was copied stays in the staging folder for the operator, its folders with their own
    // modes and times where they can be set: it is not a backup, and nothing is lost if not.
    CopyResult StopIncomplete() {
        try {
            FinishFolders(job_, job_.staging_folder.get());
        } catch (const std::system_error&) {
        }
        return Stop(CopyOutcome::Incomplete);
    }

    // What the copy did, from where each entry ended up.
    void Count() {
        CopyTotals& totals = job_.result.totals;
        totals = CountMade(job_);
        totals.left_out = job_.result.skipped.size() + job_.result.not_copied.size();
        // A whole addition is a file the copy made too.
        if (job_.result.bytes_added > 0) {
            totals.files_copied += 1;
            totals.bytes_copied += job_.result.bytes_added;
        }
    }

    CopyResult Stop(CopyOutcome outcome) {
        job_.result.outcome = outcome;
        Count();
        std::sort(job_.result.skipped.begin(), job_.result.skipped.end(), ByPath);
        std::sort(job_.result.not_copied.begin(), job_.result.not_copied.end(), ByPath);
        std::sort(job_.result.notes.begin(), job_.result.notes.end(), ByPath);
        std::sort(job_.result.changed.begin(), job_.result.changed.end(), ByPath);
        return std::move(job_.result);
    }

    BackupStore& store_;
    BackupAddition* addition_;
    CopyJob job_;
};

} // namespace

UniqueFd OpenSourceFor(const std::filesystem::path& source, const BackupPlace& place) {
    if (Inside(place.Path(), source) || Inside(place.folder / StagingName(place.name), source))
        throw BackupError("A pasta de destino " + Quoted(place.Path()) + " fica dentro da pasta de dados " +
                          Quoted(source) + ": escolha outra pasta.");
    return OpenSourceFolder(source);
}

CopyResult CopyFolder(const std::filesystem::path& source_path, UniqueFd source, BackupStore& store,
                      const std::string& name, FileOperations& files, CopyQuestions& questions,
                      CopyProgress& progress, std::atomic<bool>& cancel, BackupAddition* addition) {
    return FolderCopier(source_path, std::move(source), store, name, files, questions, progress, cancel,
                        addition)
        .Run();
}

CopyResult CopyFolder(const std::filesystem::path& source, const std::filesystem::path& destination,
                      FileOperations& files, CopyQuestions& questions, CopyProgress& progress,
                      std::atomic<bool>& cancel) {
    const BackupPlace place = BackupPlace::Of(destination);
    UniqueFd opened = OpenSourceFor(source, place);
    BackupStore store(place.folder);
    return CopyFolder(source, std::move(opened), store, place.name, files, questions, progress, cancel);
}

} // namespace platform
