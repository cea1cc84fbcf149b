#pragma once

#include "posix/file_operations.h"
#include "posix/unique_fd.h"
#include "store/backup_journal.h"
#include "store/backup_records.h"
#include "store/backup_retention.h"
#include "store/backup_status.h"
#include "store/backup_verification.h"
#include "store/destination_lock.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// A destination folder and the program's records in it (`.gerenciador-backup/`), read without
// its lock: the status line, the history and the restore of chosen files read it while a backup
// may be running. This object and BackupStore are the only code that reaches below the records
// folder; each opens it once, below the destination folder opened once, never through a link.
class BackupStoreView {
public:
    // Opens the folder and its records as they are: a folder that is missing or cannot be read is
    // no error here (Missing, Unreadable), and one never backed up to has no records.
    explicit BackupStoreView(const std::filesystem::path& folder);
    virtual ~BackupStoreView() = default;
    BackupStoreView(const BackupStoreView&) = delete;
    BackupStoreView& operator=(const BackupStoreView&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    bool Missing() const { return missing_; }
    // Why the folder cannot be opened (Portuguese); empty when it can.
    const std::string& Unreadable() const { return unreadable_; }
    bool HasRecords() const { return static_cast<bool>(records_); }
    // Whether the destination is the scheduled backups' account's alone (a protected installation):
    // its folder is that account's, and its group may not write in it. Everything written there
    // then keeps the group to reading: copies without write permission for group and others (their
    // real modes are in the records), the lock the service's alone.
    bool ReservedToService() const;
    // The open destination folder, where the dated backups are; -1 when it could not be opened.
    int Folder() const { return folder_.get(); }

    // The history, oldest first; none when there is none yet. Throws std::system_error when it
    // is there but cannot be read.
    JournalReading ReadJournal() const;
    // Adds the attempt to the history as one line, written in one piece and flushed to the disk
    // before returning, so a crash can tear only this line. Taking no lock, it also records a
    // failure that came before a BackupStore could be opened. Throws std::system_error: ENOENT
    // where the destination has no records folder (it was never backed up to: there is no history
    // to add to, and none is made where a store was refused).
    void Append(const JournalEntry& entry);

    // Where the destination stands, as its folders and history tell; whether it lies on the disk
    // of the data folder `data` (when given). Never throws for what the folder holds.
    BackupStatus Status(const std::filesystem::path& data = {}) const;

    // Whether the entry `name` is a backup the program takes as its own: named by a date not
    // after today, a folder (not a link) with its records, both belonging to the running account,
    // the superuser or the scheduled backups' account. Anything else (a copy another account
    // forged, a folder dated in the future) is never linked to, verified by default, shown as the
    // newest backup or removed.
    bool Trusted(const std::string& name) const;
    // The newest trusted backup by date: its name, or empty when there is none.
    std::string NewestBackup() const;
    // The trusted backups, newest first.
    std::vector<std::string> TrustedBackups() const;
    // The identity of the backup folder `name`, which the history's lines of it carry (a same-day
    // backup that replaced it has another): the number its records keep, or its folder's inode
    // number for a backup made before they kept one; 0 when there is no such folder.
    std::uint64_t BackupId(const std::string& name) const;

    // The checksum list of the backup `name`: each file's path relative to it → its checksum in
    // hexadecimal. Throws BackupError when it cannot be read.
    std::map<std::string, std::string> ListedChecksums(const std::string& name) const;
    // What the records of the backup `name` keep of its entries (folders, files and links, with
    // their modes and a link's target), by their paths relative to it, "" for the backup's own
    // folder; nothing for a backup made before they were kept. Throws BackupError when they
    // cannot be read or another account wrote them.
    std::optional<std::unordered_map<std::string, RecordedEntry>>
    RecordedEntries(const std::string& name) const;
    // The files that list holds, by their paths relative to the backup. Throws BackupError.
    std::vector<std::string> ListedFiles(const std::string& name) const;
    // The same, each with the size and modification time its copy in the backup has (0 for a copy
    // that is not there or cannot be looked at, which the restore then reports). Throws
    // BackupError.
    struct ListedFile {
        std::string path;
        std::uint64_t size = 0;
        std::int64_t modified = 0; // seconds since 1970
    };
    std::vector<ListedFile> ListedFilesWithFacts(const std::string& name) const;
    // The size and modification time of one file's copy in the backup `name` (0 where there is
    // none); never throws.
    ListedFile CopyFacts(const std::string& name, const std::string& relative) const;
    // Opens the file `relative` of the backup `name` for reading, once its bytes, read from the
    // disk, give the checksum its list holds; the descriptor stands at the file's start. Throws
    // BackupError when they do not, or the file is not listed or cannot be read.
    UniqueFd OpenVerifiedFile(const std::string& name, const std::string& relative) const;

    // The last verification the records of the backup `name` hold; nothing when they hold none, or
    // are of a generation that kept it in the history alone.
    std::optional<JournalEntry> RecordedVerification(const std::string& name) const;
    // Whether the records of the backup `name` keep its verification (and its entries): the
    // generation from which the status reads them there.
    bool KeepsOwnVerification(const std::string& name) const;

    // The last snapshot this destination sent to the off-site repository `repository`, as its
    // records keep it; empty when unknown. It spares a listing of the repository before each
    // sending.
    std::string LastSent(const std::string& repository) const;

protected:
    // The view of a folder opened as a store opens it.
    struct Opened {
        UniqueFd folder;
        UniqueFd records;
    };
    BackupStoreView(const std::filesystem::path& folder, Opened opened);
    int Records() const { return records_.get(); }
    // The records of the backup `name`, opened; throws std::system_error.
    UniqueFd OpenRecordsOf(const std::string& name) const;

private:
    std::filesystem::path path_;
    UniqueFd folder_;
    UniqueFd records_;
    int records_error_ = ENOENT; // why the records folder did not open
    bool missing_ = false;
    std::string unreadable_;
};

// A destination folder held for a whole run: made if missing (as `missing` says), opened once and
// locked against every other run (a backup, a verification, a restore, a removal of old backups),
// so that the copy, its records, the history line, the retention, the verification and the
// off-site sending after it all work in the same folder under one lock, taken on the records
// folder it keeps open. Released when the object goes.
class BackupStore : public BackupStoreView {
public:
    // What to do when the destination folder itself is missing: make it (and its parents), or
    // refuse, since a missing folder may be a backup disk that is not plugged in.
    enum class Missing { Make, Refuse };

    // Throws BackupError when the folder is missing and `missing` refuses it, lies inside a
    // backup, cannot be made or opened, or (DestinationBusy) another run holds it.
    explicit BackupStore(const std::filesystem::path& folder, Missing missing = Missing::Make);

    // Records of a backup being built ----------------------------------------------------------

    // Starts the records `name` afresh, for the backup's folder with this inode number. Throws
    // std::system_error.
    std::unique_ptr<RecordsWriter> StartRecords(const std::string& name, std::uint64_t folder_inode);
    // What the backup `name` recorded, for the next backup's change test; empty when its records
    // cannot be read or it has no seal.
    void LoadRecords(const std::string& name, PreviousRecords& previous) const;
    // Removes the records `name` (of a staging folder that holds nothing yet).
    void DropRecords(FileOperations& files, const std::string& name);
    // The inode number of the folder the records `name` describe; nothing when they do not say.
    std::optional<std::uint64_t> RecordedFolder(const std::string& name) const;
    // Seals the backup `name` now: from then on a change to any of its copies shows. Throws
    // std::system_error.
    void Seal(const std::string& name);

    // Keeps the seal of the backup `name` across work that moves its copies' change times (a copy
    // giving them further names, a removal of backups sharing them): when the guard goes, the
    // copies `altered` (found changed before the work) are noted and the backup is sealed again,
    // so the next backup still links to what was untouched. Nothing is done for a backup without
    // a seal, or once Release()d (the work made another backup the newest).
    class ResealGuard {
    public:
        ResealGuard(BackupStore& store, std::string name, std::vector<std::string> altered);
        ~ResealGuard();
        ResealGuard(const ResealGuard&) = delete;
        ResealGuard& operator=(const ResealGuard&) = delete;
        void Release() { sealed_ = false; }

    private:
        BackupStore& store_;
        std::string name_;
        std::vector<std::string> altered_;
        bool sealed_;
    };

    // Swaps ------------------------------------------------------------------------------------

    // Puts the finished staging folder of the backup `name` and its records in place; a backup
    // already under the name is moved out of the way, and the name it then has is returned (empty
    // if there was none) for the caller to remove. Where the filesystem swaps two folders in one
    // step, the new backup takes the name in that step, so that after a crash at any instant the
    // name holds the earlier complete backup or the new one. Elsewhere (FAT, exFAT, network
    // shares) the earlier backup is renamed aside first, and a crash in that instant leaves it
    // under "<name>.anterior" until RecoverSwaps puts it back. Each step is on the disk before the
    // next. Throws std::system_error.
    std::string SwapIntoPlace(FileOperations& files, const std::string& name);
    // The records `name` of a staging folder set aside as `aside` (another account's, which this
    // one may not remove) go with it; this account's own are removed. Throws std::system_error.
    void SetRecordsAside(FileOperations& files, const std::string& name, const std::string& aside);
    // Completes or undoes the swaps an interrupted run left, so that each backup's name holds one
    // complete backup and the records that describe it, and removes records that describe no
    // folder. Throws std::system_error.
    void RecoverSwaps(FileOperations& files);

    // Retention --------------------------------------------------------------------------------

    // Keeps the newest `keep` complete backups and removes the older ones, each with its records;
    // `keep` 0 keeps everything. Never the backup `protect` (the one just made), never a staging
    // or aside folder, never a folder that is not a trusted backup. Returns the names removed,
    // oldest first. Throws BackupError.
    std::vector<std::string> KeepNewest(std::size_t keep, const std::string& protect);
    // The oldest complete backups whose removal would free at least `needed` bytes, oldest first,
    // with what each frees alone (its files that no other backup shares); never the newest
    // complete backup nor `protect`. Empty when removing all the others would not free enough.
    // Throws BackupError when the destination cannot be read.
    std::vector<FreeingBackup> BackupsFreeing(std::uint64_t needed, const std::string& protect) const;
    // Removes these complete backups, each with its records. Throws BackupError.
    void Remove(const std::vector<std::string>& names);

    // Verification -----------------------------------------------------------------------------

    // Reads every file of the backup `name` from the disk (each file's cached pages are dropped
    // first, so a failing disk cannot hide behind the cache) and compares it with the backup's
    // checksum list; what it finds damaged is noted in the backup's records, so the next backup
    // copies it afresh. Throws BackupError when the backup or its list is not there.
    VerificationResult Verify(const std::string& name, VerificationProgress& progress,
                              const std::atomic<bool>& cancel);

    // Notes a verification of the backup `name` in its records, where the status reads it (the
    // history holds it too). Throws std::system_error.
    void NoteVerification(const std::string& name, const JournalEntry& entry);

    // Off-site copy ----------------------------------------------------------------------------

    // Notes the snapshot just sent to `repository`. Throws std::system_error.
    void NoteSent(const std::string& repository, const std::string& snapshot);

private:
    // The destination folder (made, if `missing` says so) and its records folder, opened.
    static Opened OpenForStore(const std::filesystem::path& folder, Missing missing);
    // The files of the backup `name` changed since its seal; nothing for a backup without one.
    std::vector<std::string> ChangedSinceSeal(const std::string& name) const;
    void RecordDefects(const std::string& name, const std::vector<std::string>& relatives);
    void RemoveBackup(const std::string& name);

    DestinationLock lock_;
};

// At start-up: completes or undoes what an interrupted backup left in the destination folder,
// under its lock and only when the folder holds records. Throws BackupError, also when another
// run holds the lock (that run recovers them).
void RecoverBackups(const std::filesystem::path& destination_folder);

} // namespace platform
