/*
 * Reads a backup's files back from the disk and compares them with the SHA-256 list kept in its
 * records. Verify parses that list into a map, and a Reader then walks the backup on the calling
 * thread while four threads hash the files it hands them. The walk removes from the map what it
 * meets, so whatever is left afterwards is missing from the backup. Damage found is passed to
 * RecordDefects before the result is returned. The other methods use the same list to describe
 * files or to open a single one after checking it, and keep the latest verification in the
 * backup's records.
 */
#include "posix/file_writing.h"
#include "posix/open_below.h"
#include "posix/quoted.h"
#include "posix/read_to_end.h"
#include "posix/system_reason.h"
#include "posix/unique_fd.h"
#include "store/backup_layout.h"
#include "store/backup_store.h"
#include "store/records_format.h"
#include "store/sha256.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// 1 MiB: the size of each read buffer, and the size above which ReadFromDisk drops a file's pages
// a second time.
constexpr std::size_t kPiece = 1 << 20;

// The name as sha256sum escapes it on a line that starts with a backslash.
std::string Unescaped(const std::string& name) {
    std::string plain;
    // The character after a backslash is consumed with it, so an escaped backslash followed by "n"
    // gives a backslash and an "n", not a line break. A backslash that ends the name has nothing
    // to escape and is kept as it is.
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '\\' || i + 1 == name.size()) {
            plain += name[i];
            continue;
        }
        const char next = name[++i];
        plain += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return plain;
}

// Opens the entry `name` of the open folder to read it: never through a link, never blocking on
// a pipe, and only a regular file. Throws std::system_error.
UniqueFd OpenFile(int folder, const std::string& name) {
    // O_NONBLOCK makes the open of a pipe return at once instead of waiting for a writer.
    // O_NOFOLLOW covers just the last component, so the caller has to have reached `folder` itself
    // without following links.
    UniqueFd opened(
        ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!opened)
        FailSystem();
    struct stat info {};
    // The type is asked of the open descriptor, not of the name, so the answer is about the very
    // file that will be read, even if the name is replaced meanwhile.
    if (::fstat(opened.get(), &info) != 0)
        FailSystem();
    if (!S_ISREG(info.st_mode))
        throw std::system_error(EINVAL, std::generic_category());
    return opened;
}

} // namespace

// Path to checksum, in path order, which ListedFilesWithFacts relies on to reopen few folders.
// Throws BackupError when the list cannot be read or contradicts itself.
std::map<std::string, std::string> BackupStoreView::ListedChecksums(const std::string& name) const {
    std::string text;
    try {
        const UniqueFd list = OpenTrustedRecord(OpenRecordsOf(name).get(), kChecksumList);
        char buffer[65536];
        ReadToEnd(list.get(), buffer, sizeof(buffer),
                  [&](const char* piece, std::size_t length) { text.append(piece, length); });
    } catch (const std::system_error& error) {
        throw BackupError("A lista de checksums " + Quoted(RecordsFolder(Path()) / name / kChecksumList) +
                          " não pode ser lida: " + SystemReason(error) + ".");
    }
    std::map<std::string, std::string> listed;
    std::size_t start = 0;
    while (start < text.size()) {
        // A last line without its line break still counts: it ends where the text does.
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // The leading backslash marks the whole line as escaped and is not part of the checksum.
        // It has to go before the fixed columns below are looked at, or they would all be off by
        // one.
        const bool escaped = !line.empty() && line.front() == '\\';
        if (escaped)
            line.erase(0, 1);
        // 64 characters of checksum, two spaces and at least one of name make 67, so the name
        // starts at column 66. Lines of another shape are skipped, and the file they may have
        // meant then counts as not listed.
        if (line.size() < 67 || line.compare(64, 2, "  ") != 0)
            continue;
        const std::string file = line.substr(66);
        // emplace keeps the first checksum when the path is already there. A repeated line that
        // agrees is therefore harmless, and one that differs is caught by the comparison with the
        // kept value.
        const auto [found, added] = listed.emplace(escaped ? Unescaped(file) : file, line.substr(0, 64));
        // Two lines that disagree on one file leave nothing to check it against.
        if (!added && found->second != line.substr(0, 64))
            throw BackupError(
                "A lista de checksums " + Quoted(RecordsFolder(Path()) / name / kChecksumList) +
                " tem duas linhas diferentes para " + Quoted(found->first) +
                ": ela foi alterada. O backup não pode ser conferido com ela; use outro backup.");
    }
    return listed;
}

namespace {

// The checksum of the open file as the disk holds it, read from where it stands. Its cached pages
// are dropped first, so a failing disk cannot hide behind the cache; a large file's are dropped
// again once read, so a verification does not push the machine's own work out of the cache.
std::string ReadFromDisk(int file, char* buffer, VerificationProgress& progress) {
    (void)::posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED); // only advice: read all the same
    Sha256 hash;
    std::uint64_t size = 0;
    ReadToEnd(file, buffer, kPiece, [&](const char* piece, std::size_t length) {
        hash.Add(piece, length);
        size += length;
        // Added piece by piece, not once per file, so that the progress moves during a large file.
        // Several readers add to it at once, hence the atomic counter.
        progress.bytes_done += length;
    });
    // A file of exactly 1 MiB still counts as small and keeps its pages in the cache.
    if (size > kPiece)
        (void)::posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED); // only advice
    return Hex(hash.Finish());
}

// Files of one folder to read, each with the checksum the list holds for it.
struct FolderBatch {
    // Shared because one folder can fill several batches: 150 files go out as 64, 64 and 22, all
    // with the same descriptor, which closes when the last of them has been read.
    std::shared_ptr<const UniqueFd> folder;
    struct File {
        // `name` is opened relative to the batch's folder; `path`, relative to the backup, is what
        // the result reports.
        std::string name;
        std::string path;
        std::string checksum;
    };
    std::vector<File> files;
};

// Reads the backup's files below its open folder: one thread walks it folder by folder (so no
// path's length limits it and no link leads out of it) and hands the files out in batches to
// several readers, as a disk answers several reads at once faster than one after the other.
class Reader {
public:
    // `links`: the links the records hold (path → target), where they hold them.
    Reader(int backup, std::map<std::string, std::string>& listed,
           std::optional<std::map<std::string, std::string>>& links, VerificationProgress& progress,
           const std::atomic<bool>& cancel, VerificationResult& result)
        : backup_(backup), listed_(listed), links_(links), progress_(progress), cancel_(cancel),
          result_(result) {}

    // Throws std::system_error when a folder of the backup cannot be read.
    void Run() {
        std::vector<std::jthread> readers;
        for (unsigned i = 0; i < kReaders; ++i)
            readers.emplace_back([this] { ReadBatches(); });
        try {
            Walk();
        } catch (...) {
            // Without this the readers would wait for work forever, and the jthread destructors,
            // which join them as the exception leaves, would never return.
            Close();
            throw;
        }
        Close();
        // Joins the readers, which first empty the queue. From here on just this thread touches
        // failure_ and the result, so neither needs its lock.
        readers.clear();
        if (failure_)
            std::rethrow_exception(failure_);
        // Four readers finish in no fixed order; sorting makes the report the same from one run to
        // the next.
        std::sort(result_.unreadable.begin(), result_.unreadable.end(),
                  [](const PathReason& a, const PathReason& b) { return a.path < b.path; });
    }

private:
    static constexpr unsigned kReaders = 4;
    static constexpr std::size_t kBatch = 64;
    // With 32 batches queued the walk waits, so at most about 32 × 64 = 2048 files are held in
    // memory ahead of the readers, and the folders kept open for them stay few.
    static constexpr std::size_t kBatchesWaiting = 32;

    void Walk() {
        // The empty path is the backup itself. Folders still to visit are kept as paths, not as
        // descriptors, so a wide or deep tree does not use up the process's open files.
        std::vector<std::string> pending{std::string()};
        while (!pending.empty()) {
            const std::string relative = std::move(pending.back());
            pending.pop_back();
            FolderBatch batch{std::make_shared<const UniqueFd>(OpenFolderBelow(backup_, relative)), {}};
            FolderListing listing(batch.folder->get());
            while (const char* entry = listing.Next()) {
                // failed_ without a cancellation leaves `cancelled` false: Run then rethrows the
                // reader's exception.
                if (cancel_ || failed_) {
                    result_.cancelled = cancel_;
                    return;
                }
                const std::string name = entry;
                const std::string path = relative.empty() ? name : relative + '/' + name;
                struct stat info {};
                if (::fstatat(batch.folder->get(), entry, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    FailSystem();
                if (S_ISDIR(info.st_mode)) {
                    pending.push_back(path);
                    continue;
                }
                // When the records hold no entries, links_ is empty and a link falls through to
                // the next test, which skips it.
                if (S_ISLNK(info.st_mode) && links_) {
                    CheckLink(batch.folder->get(), name, path);
                    continue;
                }
                // Pipes, sockets and devices are not read. If the list has one's path, it stays in
                // listed_ and ends up reported as missing.
                if (!S_ISREG(info.st_mode))
                    continue;
                const auto found = listed_.find(path);
                if (found == listed_.end()) {
                    const std::lock_guard lock(results_lock_);
                    result_.extra.push_back(path);
                    continue;
                }
                // The checksum moves to the batch and the path leaves the map. Just the walking
                // thread touches the map, so this needs no lock.
                batch.files.push_back({name, path, std::move(found->second)});
                listed_.erase(found);
                if (batch.files.size() == kBatch)
                    Hand(FolderBatch{batch.folder, std::exchange(batch.files, {})});
            }
            if (!batch.files.empty())
                Hand(std::move(batch));
        }
    }

    // A link is what the records hold of it: there, with the same target.
    void CheckLink(int folder, const std::string& name, const std::string& path) {
        std::string target(4096, '\0');
        const ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (length < 0)
            FailSystem();
        target.resize(static_cast<std::size_t>(length));
        // A listed file that has become a link is not among the recorded links: it is reported as
        // extra here, and as missing too, since its path stays in listed_.
        const auto found = links_->find(path);
        const std::lock_guard lock(results_lock_);
        if (found == links_->end()) {
            result_.extra.push_back(path);
            return;
        }
        if (found->second != target)
            result_.changed.push_back(path);
        // Erased even when the target differs, so that a changed link is not also reported as
        // missing.
        links_->erase(found);
    }

    void Hand(FolderBatch&& batch) {
        std::unique_lock lock(queue_lock_);
        // closed_ can be set during the walk only by a reader that failed. Waiting for room alone
        // could then hang, with no reader left to make it; the batch is queued all the same and
        // the walk stops at its next entry.
        room_.wait(lock, [&] { return queue_.size() < kBatchesWaiting || closed_; });
        queue_.push_back(std::move(batch));
        work_.notify_one();
    }

    void Close() {
        const std::lock_guard lock(queue_lock_);
        closed_ = true;
        work_.notify_all();
        room_.notify_all();
    }

    void ReadBatches() {
        // One buffer per thread, reused for each file that thread reads.
        const auto buffer = std::make_unique<char[]>(kPiece);
        try {
            for (;;) {
                FolderBatch batch;
                {
                    std::unique_lock lock(queue_lock_);
                    work_.wait(lock, [&] { return !queue_.empty() || closed_; });
                    // Being closed is not enough to leave: batches already queued are still taken,
                    // and the reader ends only once none is left.
                    if (queue_.empty())
                        return;
                    // Taken under the lock, but read after it is released, so that the readers can
                    // work on the disk at the same time.
                    batch = std::move(queue_.front());
                    queue_.pop_front();
                    room_.notify_one();
                }
                for (const FolderBatch::File& file : batch.files) {
                    if (cancel_)
                        break;
                    Check(batch.folder->get(), file, buffer.get());
                }
            }
        } catch (...) {
            // Anything unforeseen stops the walk too, and reaches the thread that waits.
            const std::lock_guard lock(queue_lock_);
            // The first failure is kept; later ones, often its consequences, are dropped.
            if (!failure_)
                failure_ = std::current_exception();
            // Atomic, as the walk checks it for each entry without taking queue_lock_.
            failed_ = true;
            closed_ = true;
            room_.notify_all();
        }
    }

    // A system error here concerns one file and becomes a finding, so the verification goes on.
    // Other exceptions pass to ReadBatches, which stops the whole run.
    void Check(int folder, const FolderBatch::File& file, char* buffer) {
        try {
            if (ReadFromDisk(OpenFile(folder, file.name).get(), buffer, progress_) != file.checksum) {
                const std::lock_guard lock(results_lock_);
                result_.changed.push_back(file.path);
            }
        } catch (const std::system_error& failure) {
            const std::lock_guard lock(results_lock_);
            result_.unreadable.push_back({file.path, SystemReason(failure)});
        }
        // Counts changed and unreadable files too. Files missing from the backup never get here,
        // so with some missing files_done ends below files_total.
        ++progress_.files_done;
    }

    int backup_;
    std::map<std::string, std::string>& listed_;               // what the walk has not met yet
    std::optional<std::map<std::string, std::string>>& links_; // the same
    VerificationProgress& progress_;
    const std::atomic<bool>& cancel_;
    VerificationResult& result_;

    // Guards queue_, closed_ and failure_; results_lock_ guards the lists in result_, to which the
    // walk and the readers both add.
    std::mutex queue_lock_;
    std::condition_variable work_;
    std::condition_variable room_;
    std::deque<FolderBatch> queue_;
    bool closed_ = false;
    std::exception_ptr failure_;
    std::atomic<bool> failed_{false};
    std::mutex results_lock_;
};

} // namespace

namespace {

// The size of the backup `name` of identity `id` as the history's line of its making has it; 0 when
// the history has none (made by an older version, or a torn line).
std::uint64_t RecordedSize(const JournalReading& journal, const std::string& name, std::uint64_t id) {
    // Newest line first. Name and identity must both match, so another backup that once had the
    // same name does not lend its size; an identity of 0 matches nothing. Copied and linked bytes
    // are added because the readers read both: 2 GB copied and 8 GB linked make 10 GB to read.
    for (auto entry = journal.entries.rbegin(); entry != journal.entries.rend(); ++entry)
        if (entry->outcome == JournalOutcome::Complete && entry->backup_id == id && id != 0 &&
            std::filesystem::path(entry->folder).filename() == name)
            return entry->bytes_copied + entry->bytes_linked;
    return 0;
}

} // namespace

// Findings about single files go into the result; BackupError is for a backup that is not there,
// has no usable list or cannot be walked.
VerificationResult BackupStore::Verify(const std::string& name, VerificationProgress& progress,
                                       const std::atomic<bool>& cancel) {
    const std::filesystem::path backup = Path() / name;
    if (!IsFolder(Folder(), name))
        throw BackupError("O backup " + Quoted(backup) + " não existe.");
    std::map<std::string, std::string> listed = ListedChecksums(name);
    progress.files_total = listed.size();
    // No value and an empty map differ: without recorded entries links are left out of the check,
    // while entries that include no link make each link found an extra.
    std::optional<std::map<std::string, std::string>> links;
    if (const auto recorded = RecordedEntries(name)) {
        links.emplace();
        for (const auto& [relative, entry] : *recorded)
            if (entry.kind == RecordedEntry::Kind::Link)
                links->emplace(relative, entry.target);
    }

    VerificationResult result;
    try {
        const UniqueFd folder = OpenFolderBelow(Folder(), name);
        result.backup_id = BackupId(name);
        try {
            progress.bytes_total = RecordedSize(ReadJournal(), name, result.backup_id);
        } catch (const std::system_error&) {
            // The progress then counts files only.
        }
        // Leaves in `listed` and `links` only what the backup does not have; the lists of missing
        // paths below are built from that.
        Reader(folder.get(), listed, links, progress, cancel, result).Run();
    } catch (const std::system_error& failure) {
        throw BackupError("O backup " + Quoted(backup) +
                          " não pode ser percorrido: " + SystemReason(failure) + ".");
    }
    // An interrupted walk leaves unvisited files in `listed`, which would be reported as missing.
    // Nothing is noted as damaged either.
    if (result.cancelled)
        return result;
    for (const auto& [relative, checksum] : listed)
        result.missing.push_back(relative);
    if (links)
        for (const auto& [relative, target] : *links)
            result.missing.push_back(relative);
    std::sort(result.missing.begin(), result.missing.end());
    // What the disk or someone damaged is never linked into a later backup: that one copies it anew.
    std::vector<std::string> damaged = result.changed;
    // Unreadable files count as damaged along with the changed ones; missing and extra ones do
    // not.
    for (const PathReason& unreadable : result.unreadable)
        damaged.push_back(unreadable.path.string());
    try {
        RecordDefects(name, damaged);
    } catch (const std::system_error& failure) {
        // The findings still stand when they cannot be noted, so this goes into the result instead
        // of failing the verification.
        result.defects_not_noted = SystemReason(failure); // an account that may only read the records
    }
    std::sort(result.extra.begin(), result.extra.end());
    std::sort(result.changed.begin(), result.changed.end());
    return result;
}

std::vector<std::string> BackupStoreView::ListedFiles(const std::string& name) const {
    std::vector<std::string> files;
    for (const auto& [relative, checksum] : ListedChecksums(name))
        files.push_back(relative);
    return files;
}

std::vector<BackupStoreView::ListedFile>
BackupStoreView::ListedFilesWithFacts(const std::string& name) const {
    // One entry per listed file, in path order. Size and time are filled in just for those found
    // in the backup, and describe the file as it is now, with no check of its content.
    std::vector<ListedFile> files;
    UniqueFd backup;
    try {
        backup = OpenFolderBelow(Folder(), name);
    } catch (const std::system_error&) {
        // Listed all the same: the restore says what it cannot find.
    }
    // Each folder opened below the backup, never through a link, and kept while the list (in path
    // order) stays in it.
    std::string open_name;
    UniqueFd open_folder;
    for (const auto& [relative, checksum] : ListedChecksums(name)) {
        ListedFile file{relative};
        const std::filesystem::path inside(relative);
        const std::string parent = inside.parent_path().string();
        try {
            // For "a/1", "a/2" and "b/3" this opens "a" once and then "b". A file at the top of
            // the backup has an empty parent and is looked up in the backup's own descriptor.
            if (backup && !parent.empty() && (!open_folder || parent != open_name)) {
                open_name = parent;
                open_folder = OpenFolderBelow(backup.get(), parent);
            }
            const int folder = parent.empty() ? backup.get() : open_folder.get();
            struct stat info {};
            if (folder >= 0 &&
                ::fstatat(folder, inside.filename().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
                file.size = static_cast<std::uint64_t>(info.st_size);
                file.modified = info.st_mtim.tv_sec;
            }
        } catch (const std::system_error&) {
            // When opening fails, open_name already has the new parent but open_folder still holds
            // the previous one. Without this reset the next file of that parent would be looked up
            // in the wrong folder; with it, the open is tried again.
            open_folder = UniqueFd();
        }
        files.push_back(std::move(file));
    }
    return files;
}

BackupStoreView::ListedFile BackupStoreView::CopyFacts(const std::string& name,
                                                       const std::string& relative) const {
    // Whatever fails below, the caller gets the path back with the facts left unset, as in
    // ListedFilesWithFacts.
    ListedFile file{relative};
    const std::filesystem::path inside(relative);
    try {
        const UniqueFd folder =
            OpenFolderBelow(OpenFolderBelow(Folder(), name).get(), inside.parent_path().string());
        struct stat info {};
        if (::fstatat(folder.get(), inside.filename().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            file.size = static_cast<std::uint64_t>(info.st_size);
            file.modified = info.st_mtim.tv_sec;
        }
    } catch (const std::system_error&) {
    }
    return file;
}

// Returns the descriptor that was hashed, placed at the start, so the caller reads the file that
// was checked and not whatever the name leads to later. The file is thus read in full before this
// returns.
UniqueFd BackupStoreView::OpenVerifiedFile(const std::string& name, const std::string& relative) const {
    const std::map<std::string, std::string> listed = ListedChecksums(name);
    const auto found = listed.find(relative);
    const std::filesystem::path file = Path() / name / relative;
    if (found == listed.end())
        throw BackupError("O arquivo " + Quoted(file) + " não está na lista de checksums do backup.");
    const std::filesystem::path inside(relative);
    try {
        const UniqueFd backup = OpenFolderBelow(Folder(), name);
        const UniqueFd folder = OpenFolderBelow(backup.get(), inside.parent_path().string());
        UniqueFd opened = OpenFile(folder.get(), inside.filename());
        // ReadFromDisk needs counters to add to; nobody looks at these.
        VerificationProgress progress;
        const auto buffer = std::make_unique<char[]>(kPiece);
        if (ReadFromDisk(opened.get(), buffer.get(), progress) != found->second)
            throw BackupError("O arquivo " + Quoted(file) +
                              " não confere com a lista de checksums do backup: ele foi alterado ou o "
                              "disco está com defeito. Use um backup mais antigo.");
        // Hashing left the position at the end of the file; without going back, the caller would
        // read nothing.
        if (::lseek(opened.get(), 0, SEEK_SET) != 0)
            FailSystem();
        return opened;
    } catch (const std::system_error& failure) {
        throw BackupError("O arquivo " + Quoted(file) + " não pode ser lido: " + SystemReason(failure) + ".");
    }
}

void BackupStore::NoteVerification(const std::string& name, const JournalEntry& entry) {
    // The file is replaced, not appended to, so it holds just the latest verification.
    ReplaceFile(OpenRecordsOf(name).get(), kVerification, 0644,
                [&](int) { return JournalAddition(entry, 0, '\n'); });
}

bool BackupStoreView::KeepsOwnVerification(const std::string& name) const {
    try {
        const auto format = RecordedNumber(OpenRecordsOf(name).get(), kFormat, true);
        // Format 4 gives false, 5 and above true; a format that is absent or cannot be read counts
        // as false.
        return format && *format >= 5;
    } catch (const std::system_error&) {
        return false;
    }
}

std::optional<JournalEntry> BackupStoreView::RecordedVerification(const std::string& name) const {
    std::string text;
    try {
        const UniqueFd file = OpenTrustedRecord(OpenRecordsOf(name).get(), kVerification);
        char buffer[4096];
        ReadToEnd(file.get(), buffer, sizeof buffer, [&](const char* piece, std::size_t length) {
            // The size is tested before each piece is added, so the text can pass 65536 by less
            // than one piece. What follows is read and dropped, which bounds the memory an
            // oversized file can take.
            if (text.size() < 65536)
                text.append(piece, length);
        });
    } catch (const std::system_error&) {
        return std::nullopt;
    }
    // Only the last entry counts, and only if it is a verification: an empty file, or one ending
    // in another kind of entry, gives no value, just like one that cannot be read.
    const JournalReading read = ParseJournal(text);
    if (read.entries.empty() || read.entries.back().Kind() != JournalKind::Verification)
        return std::nullopt;
    return read.entries.back();
}

} // namespace platform
