/*
 * Restores a backup by running the copy machinery with the backup as its source and a newly made
 * folder as its staging place. Run scans the backup into a plan, corrects the plan from the
 * backup's records, makes the folder and hands over to Copy, which drops what was not chosen,
 * copies, and compares the result with the checksum list. The plan, the state of each entry and
 * the counts live in one CopyJob that the steps share, so their order matters. A copy that throws
 * or ends other than Complete has its folder removed again, as far as the disk lets it.
 */
#include "copy/copy_job.h"
#include "copy/destination_limits.h"
#include "copy/file_copier.h"
#include "copy/folder_scan.h"
#include "copy/space_check.h"
#include "copy/tree_maker.h"
#include "posix/open_below.h"
#include "posix/quoted.h"
#include "posix/system_reason.h"
#include "posix/tree_removal.h"
#include "restore/checksum_check.h"
#include "restore/restore_copy.h"
#include "store/backup_layout.h"

#include <algorithm>
#include <cerrno>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace platform {
namespace {

// Strictly inside: "dados/a" is below "dados", while "dados" itself and "dados2" are not. The size
// test comes first, so the index of the slash is within the string.
bool Below(const std::string& relative, const std::string& folder) {
    return relative.size() > folder.size() && relative.compare(0, folder.size(), folder) == 0 &&
           relative[folder.size()] == '/';
}

// Whether an entry of the backup is brought back, only made as a folder on the way to what is,
// or left alone.
enum class Chosen { Take, OnTheWay, Leave };

// What is left out wins over what is wanted. With only = {"a/b"}, "a/b/c" is taken, "a" is on the
// way and "a/x" is left.
Chosen ChosenBy(const RestoreChoice& choice, const std::string& relative) {
    for (const std::string& left : choice.leave_out)
        if (relative == left || Below(relative, left))
            return Chosen::Leave;
    if (choice.only.empty())
        return Chosen::Take;
    Chosen chosen = Chosen::Leave;
    for (const std::string& wanted : choice.only) {
        if (relative == wanted || Below(relative, wanted))
            return Chosen::Take;
        // No return here, as a later choice may still take the entry: with {"a/b", "a"}, the
        // folder "a" is first on the way and then taken.
        if (Below(wanted, relative))
            chosen = Chosen::OnTheWay;
    }
    return chosen;
}

// One restore, run once: Run moves results out of the job. The store, name and choice are held by
// reference and must outlive the object.
class Restorer {
public:
    Restorer(const BackupStoreView& store, const std::string& name, const RestoreChoice& choice, int parent,
             const std::filesystem::path& target, FileOperations& files, CopyQuestions& questions,
             CopyProgress& progress, std::atomic<bool>& cancel)
        : store_(store), name_(name), choice_(choice), parent_(parent),
          job_(store.Path() / name, target, target, files, questions, progress, cancel) {
        job_.failures.ReadingABackup();
    }

    RestoreResult Run() {
        OpenBackup();
        // The job gets only a pointer to this local, so the copying must be over before Run
        // returns.
        ChecksumCheck check(store_.ListedChecksums(name_));
        job_.check = &check;
        job_.plan = ScanFolder(
            job_.source_folder.get(), job_.files, nullptr,
            [this](const std::string& relative, const std::string& reason) {
                // The question names the full path in the backup, not the relative one the scan
                // works with.
                return job_.failures.Ask(job_.source / relative, reason);
            },
            job_.progress, job_.cancel);
        // Carried into the job's result, so that an entry lost in the scan also keeps the restore
        // from being complete.
        job_.result.skipped = std::move(job_.plan.skipped);
        // Nothing is made yet, so there is nothing to remove.
        if (job_.cancel)
            return Stop(CopyOutcome::Cancelled);
        // This must come before the copy, which takes modes and owners from the plan and needs the
        // expected links in place. Without records the plan stays as scanned.
        if (const auto recorded = store_.RecordedEntries(name_))
            HoldToRecords(*recorded, check);

        job_.progress.phase = CopyPhase::Preparing;
        MakeTarget();
        try {
            RestoreResult result = Copy(check);
            if (result.outcome != CopyOutcome::Complete)
                RemoveTarget();
            return result;
        } catch (...) {
            // The partial folder goes first, then the caller gets the failure that stopped the
            // copy.
            RemoveTarget();
            throw;
        }
    }

private:
    void OpenBackup() {
        if (!store_.Trusted(name_))
            throw BackupError("A pasta " + Quoted(job_.source) +
                              " não é um backup completo feito por este programa: ela não pode ser "
                              "restaurada.");
        try {
            job_.source_folder = OpenFolderBelow(store_.Folder(), name_);
        } catch (const std::system_error& error) {
            throw BackupError("O backup " + Quoted(job_.source) +
                              " não pode ser lido: " + SystemReason(error) + ".");
        }
    }

    void MakeTarget() {
        const std::string name = job_.staging.filename();
        // mkdirat fails on any existing name, even a dangling link, so the test and the making are
        // one step. Mode 0700 keeps other ordinary accounts out while the folder fills.
        if (::mkdirat(parent_, name.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                throw BackupError("Já existe " + Quoted(job_.staging) +
                                  ": a restauração vai sempre para uma pasta nova. Escolha outro nome.");
            throw BackupError("Não foi possível criar a pasta " + Quoted(job_.staging) + ": " +
                              SystemReason(errno) + ".");
        }
        made_ = true;
        try {
            job_.staging_folder = OpenFolderBelow(parent_, name);
            struct stat made {};
            if (::fstat(job_.staging_folder.get(), &made) != 0)
                FailSystem();
            // Read back from the folder instead of taken from the process: a parent with the
            // setgid bit, for one, passes on its own group.
            job_.made_owner = made.st_uid;
            job_.made_group = made.st_gid;
            job_.traits = job_.files.ProbeDestination(job_.staging_folder.get());
        } catch (const std::system_error& error) {
            throw BackupError("Não foi possível preparar a pasta " + Quoted(job_.staging) + ": " +
                              SystemReason(error) + ".");
        }
    }

    // The backup's disk may not keep the modes and owners the data had (exFAT keeps none): those
    // its records keep are the ones made. Its links are held to the targets the records keep.
    void HoldToRecords(const std::unordered_map<std::string, RecordedEntry>& recorded, ChecksumCheck& check) {
        std::unordered_map<std::string, std::string> links;
        for (const auto& [relative, entry] : recorded)
            if (entry.kind == RecordedEntry::Kind::Link)
                links.emplace(relative, entry.target);
        check.ExpectLinks(links);
        job_.modes_from_plan = true;
        for (std::uint32_t i = 0; i < job_.plan.entries.size(); ++i) {
            PlanEntry& entry = job_.plan.entries[i];
            if (entry.kind == PlanEntry::Kind::Symlink)
                continue;
            // Entry 0 is the backup's top folder, which the records keep under the empty path.
            const auto found = recorded.find(i == 0 ? std::string() : job_.plan.Relative(i));
            const auto kind = entry.kind == PlanEntry::Kind::Directory ? RecordedEntry::Kind::Folder
                                                                       : RecordedEntry::Kind::File;
            // An entry the records lack, or hold as another kind, keeps the mode and owner from
            // the scan.
            if (found == recorded.end() || found->second.kind != kind)
                continue;
            entry.mode = static_cast<std::uint16_t>(found->second.mode);
            entry.owner = found->second.owner;
            entry.group = found->second.group;
        }
    }

    // Each link made is held to what the records keep of it.
    void CheckLinks(ChecksumCheck& check) {
        // Entry 0 is the top folder and never a link. Links left out are not reported as met.
        for (std::uint32_t i = 1; i < job_.plan.entries.size(); ++i) {
            const PlanEntry& entry = job_.plan.entries[i];
            if (entry.kind == PlanEntry::Kind::Symlink && job_.states[i] != EntryState::Left)
                check.CheckLink(job_.plan.Relative(i), std::string(job_.plan.LinkTarget(entry)));
        }
    }

    // What was not chosen is left out before anything is made, and counts for nothing.
    void LeaveOutWhatWasNotChosen() {
        std::vector<bool> found(choice_.only.size(), false);
        for (std::uint32_t i = 1; i < job_.plan.entries.size(); ++i) {
            const std::string relative = job_.plan.Relative(i);
            // Only an exact match counts as found, so choosing "a/b" needs an entry "a/b", not
            // just something inside it.
            for (std::size_t k = 0; k < choice_.only.size(); ++k)
                found[k] = found[k] || relative == choice_.only[k];
            // An entry already left by an earlier step is passed over, so it is not taken off the
            // totals here.
            if (ChosenBy(choice_, relative) != Chosen::Leave || job_.states[i] == EntryState::Left)
                continue;
            const PlanEntry& entry = job_.plan.entries[i];
            job_.states[i] = EntryState::Left;
            if (entry.kind == PlanEntry::Kind::Directory)
                continue;
            // Folders are not in the totals, and only plain files carry bytes: leaving out a
            // folder with a 300-byte file and a link takes 2 files and 300 bytes off.
            job_.progress.files_total -= 1;
            if (entry.kind == PlanEntry::Kind::File)
                job_.progress.bytes_total -= entry.size;
        }
        for (std::size_t k = 0; k < choice_.only.size(); ++k)
            if (!found[k])
                throw BackupError(Quoted(choice_.only[k]) + " não está no backup " + Quoted(job_.source) +
                                  ".");
    }

    RestoreResult Copy(ChecksumCheck& check) {
        // The limits come first because the next step looks at the states they set; the space
        // check comes after both, when the totals no longer count what is left out.
        ApplyDestinationLimits(job_);
        LeaveOutWhatWasNotChosen();
        job_.failures.WatchStaging(job_.staging_folder.get());
        CheckSpace(job_, false);
        job_.progress.phase = CopyPhase::Copying;
        MakeFolders(job_);
        CopyFiles(job_);
        MakeLinks(job_);
        // Before the look at cancel, so a failure kept by the copy is thrown even if cancel is set
        // as well.
        job_.failures.RethrowFailure();
        if (job_.cancel)
            return Stop(CopyOutcome::Cancelled);
        CheckLinks(check);
        // Incomplete until proven otherwise: only the end of this method turns it into Complete.
        RestoreResult result = Stop(CopyOutcome::Incomplete);
        result.changed = check.Changed();
        result.unlisted = check.Unlisted();
        // What could not be read is told as such (skipped), not as missing from the backup.
        std::set<std::string> skipped;
        for (const PathReason& item : result.skipped)
            skipped.insert(item.path.string());
        // Only what was chosen can be missing: with only = {"a"}, a listed "b/x" that never came
        // is not reported.
        result.missing = check.Unchecked([&](const std::string& relative) {
            return ChosenBy(choice_, relative) == Chosen::Take && skipped.count(relative) == 0;
        });
        // Returns before the flush, as Run removes this folder anyway.
        if (!result.skipped.empty() || result.Defective())
            return result;

        job_.progress.phase = CopyPhase::Finishing;
        try {
            // Folders are finished before the flush, so that their last changes reach the disk
            // with it. FilesystemFlush returns a callable, which the second pair of brackets runs
            // at once.
            FinishFolders(job_, job_.staging_folder.get());
            job_.files.FilesystemFlush(job_.staging_folder.get())();
        } catch (const std::system_error& error) {
            throw BackupError("A restauração não pôde ser gravada em " + Quoted(job_.staging) + ": " +
                              SystemReason(error) + ".");
        }
        result.outcome = CopyOutcome::Complete;
        return result;
    }

    // Empties the job's lists into the result, so it can be called only once in a run. Sorting
    // makes the report independent of the order in which entries were noted.
    RestoreResult Stop(CopyOutcome outcome) {
        RestoreResult result;
        result.outcome = outcome;
        result.skipped = std::move(job_.result.skipped);
        result.notes = std::move(job_.result.notes);
        const auto by_path = [](const PathReason& a, const PathReason& b) { return a.path < b.path; };
        std::sort(result.skipped.begin(), result.skipped.end(), by_path);
        std::sort(result.notes.begin(), result.notes.end(), by_path);
        const CopyTotals made = CountMade(job_);
        result.files = made.files_copied;
        result.bytes = made.bytes_copied;
        return result;
    }

    // What was made of a restore that did not complete is only a partial copy of the backup.
    void RemoveTarget() {
        if (!made_)
            return;
        // Closes the folder before it is removed by name through its parent.
        job_.staging_folder.reset();
        try {
            // The job's own flag may be set by now, and RemoveTree would then stop with the rest
            // left behind; this one is never set.
            const std::atomic<bool> never{false};
            RemoveTree(parent_, job_.staging.filename(), never);
        } catch (const std::system_error&) {
            // Left for the operator: it holds nothing but a part of the backup.
        }
    }

    const BackupStoreView& store_;
    const std::string& name_;
    const RestoreChoice& choice_;
    int parent_;
    CopyJob job_;
    bool made_ = false;
};

} // namespace

RestoreResult RestoreCopy(const BackupStoreView& store, const std::string& name, const RestoreChoice& choice,
                          int parent, const std::filesystem::path& target, FileOperations& files,
                          CopyQuestions& questions, CopyProgress& progress, std::atomic<bool>& cancel) {
    return Restorer(store, name, choice, parent, target, files, questions, progress, cancel).Run();
}

} // namespace platform
