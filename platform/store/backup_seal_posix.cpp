#include "posix/file_writing.h"
#include "posix/open_below.h"
#include "posix/system_reason.h"
#include "posix/times.h"
#include "posix/tree_removal.h"
#include "store/backup_layout.h"
#include "store/backup_store.h"
#include "store/records_format.h"

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

// Appends escaped names to the list `list` of the open records of a backup.
void RecordNames(int folder, const char* list, const std::vector<std::string>& relatives) {
    if (relatives.empty())
        return;
    std::string text;
    for (const std::string& relative : relatives)
        text += EscapeName(relative) + '\n';
    const UniqueFd file = OpenRegularFile(folder, list, O_WRONLY | O_APPEND | O_CREAT, 0644);
    WriteAll(file.get(), text);
    if (::fsync(file.get()) != 0)
        FailSystem();
}

// The files below the open folder whose status changed at or after `seal`, by path from the
// backup's folder, following no link.
void CollectChanged(int folder, const std::string& relative, std::int64_t seal,
                    std::vector<std::string>& changed) {
    FolderListing listing(folder);
    while (const char* entry = listing.Next()) {
        struct stat info {};
        if (::fstatat(folder, entry, &info, AT_SYMLINK_NOFOLLOW) != 0)
            FailSystem();
        const std::string path = relative.empty() ? std::string(entry) : relative + '/' + entry;
        if (S_ISDIR(info.st_mode))
            CollectChanged(OpenFolderBelow(folder, entry).get(), path, seal, changed);
        else if (S_ISREG(info.st_mode) && Nanoseconds(info.st_ctim) >= seal)
            changed.push_back(path);
    }
}

} // namespace

std::unique_ptr<RecordsWriter> BackupStore::StartRecords(const std::string& name,
                                                         std::uint64_t folder_inode) {
    const std::atomic<bool> never{false};
    RemoveTree(Records(), name, never);
    if (::mkdirat(Records(), name.c_str(), 0755) != 0)
        FailSystem();
    UniqueFd folder = OpenFolderBelow(Records(), name);
    ShareWithGroup(Records(), folder.get(), false);
    return std::make_unique<RecordsWriter>(std::move(folder), folder_inode);
}

void BackupStore::LoadRecords(const std::string& name, PreviousRecords& previous) const {
    struct stat folder {};
    if (::fstatat(Folder(), name.c_str(), &folder, AT_SYMLINK_NOFOLLOW) != 0)
        FailSystem();
    previous.Load(OpenRecordsOf(name).get(), static_cast<std::uint64_t>(folder.st_ino));
}

void BackupStore::DropRecords(FileOperations& files, const std::string& name) {
    files.RemoveFolder(Records(), name);
}

std::optional<std::uint64_t> BackupStore::RecordedFolder(const std::string& name) const {
    try {
        return RecordedNumber(OpenRecordsOf(name).get(), kFolderIdentity, false);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

void BackupStore::Seal(const std::string& name) {
    // A sealed backup always has both lists, so that one taken away is told from one never needed.
    const UniqueFd records = OpenRecordsOf(name);
    for (const char* list : {kDefects, kAltered})
        if (::fsync(OpenRegularFile(records.get(), list, O_WRONLY | O_APPEND | O_CREAT, 0644).get()) != 0)
            FailSystem();
    // The disk's clock is read as the new file's own change time. It moves in ticks: a copy
    // changed in the tick the file was made in has that same change time, so the seal is the
    // first tick after it, strictly later than every change made before the seal. A disk whose
    // clock moves in seconds (FAT) keeps the first reading: the copies changed in that second
    // then count as changed after the seal, and are copied afresh rather than trusted.
    ReplaceFile(records.get(), kSeal, 0644, [](int file) {
        struct stat made {};
        if (::fstat(file, &made) != 0)
            FailSystem();
        const std::int64_t made_at = Nanoseconds(made.st_ctim);
        for (int attempt = 0; attempt < 40; ++attempt) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            struct stat now {};
            if (::futimens(file, nullptr) != 0 || ::fstat(file, &now) != 0)
                FailSystem();
            if (Nanoseconds(now.st_ctim) > made_at)
                return std::to_string(Nanoseconds(now.st_ctim)) + '\n';
        }
        return std::to_string(made_at) + '\n';
    });
}

void BackupStore::RecordDefects(const std::string& name, const std::vector<std::string>& relatives) {
    RecordNames(OpenRecordsOf(name).get(), kDefects, relatives);
}

std::vector<std::string> BackupStore::ChangedSinceSeal(const std::string& name) const {
    std::vector<std::string> changed;
    if (const auto seal = RecordedNumber(OpenRecordsOf(name).get(), kSeal, true))
        CollectChanged(OpenFolderBelow(Folder(), name).get(), {}, static_cast<std::int64_t>(*seal), changed);
    return changed;
}

BackupStore::ResealGuard::ResealGuard(BackupStore& store, std::string name, std::vector<std::string> altered)
    : store_(store), name_(std::move(name)), altered_(std::move(altered)), sealed_(false) {
    try {
        sealed_ =
            !name_.empty() && RecordedNumber(store_.OpenRecordsOf(name_).get(), kSeal, true).has_value();
    } catch (const std::system_error&) {
    }
}

BackupStore::ResealGuard::~ResealGuard() {
    if (!sealed_)
        return;
    try {
        RecordNames(store_.OpenRecordsOf(name_).get(), kAltered, altered_);
        store_.Seal(name_);
    } catch (const std::system_error&) {
        // Left unsealed: the next backup copies afresh what the work touched.
    }
}

} // namespace platform
