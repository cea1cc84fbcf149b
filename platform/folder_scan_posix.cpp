/*
 * Builds the CopyPlan for a source folder, with several threads reading folders and a single one
 * putting the result in order. ScanFolder makes a Scanner whose Run first checks the source, then
 * queues it as an empty relative path and starts the readers. A reader takes a folder from the
 * queue, lists it without holding the lock, then stores what it holds and queues its subfolders.
 * Once the readers have ended, Assemble walks the stored folders from the source down, so the
 * order of folders does not depend on which reader finished first.
 */
#include "folder_scan.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace platform {
namespace {

std::string Quoted(const std::filesystem::path& path) { return "«" + path.string() + "»"; }

PlanEntry::Kind KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return PlanEntry::Kind::Directory;
    if (S_ISREG(mode))
        return PlanEntry::Kind::File;
    if (S_ISLNK(mode))
        return PlanEntry::Kind::Symlink;
    return PlanEntry::Kind::Special;
}

std::string SpecialReason(mode_t mode) {
    if (S_ISSOCK(mode))
        return "é um socket, que não se copia";
    if (S_ISFIFO(mode))
        return "é um pipe, que não se copia";
    return "é um dispositivo, que não se copia";
}

PlanEntry EntryOf(const std::filesystem::path& relative, const struct stat& info) {
    PlanEntry entry;
    entry.relative = relative;
    entry.kind = KindOf(info.st_mode);
    entry.mode = info.st_mode & 07777;
    entry.accessed = info.st_atim;
    entry.modified = info.st_mtim;
    if (entry.kind == PlanEntry::Kind::File) {
        entry.size = static_cast<std::uint64_t>(info.st_size);
        // st_blocks counts units of 512 bytes whatever the disk's own block size: 8 blocks are
        // 4096 bytes, so a 1 MiB file with holes and 8 blocks is Sparse().
        entry.allocated = static_cast<std::uint64_t>(info.st_blocks) * 512;
    }
    return entry;
}

// What one folder holds.
struct FolderContents {
    std::vector<PlanEntry> entries; // in listing order; pipes, sockets and devices left out
    std::vector<NotCopied> not_copied;
    std::vector<NotCopied> skipped; // the folder itself, when the operator skipped it
    std::vector<std::filesystem::path> subfolders;
    std::uint64_t required_space = 0;
};

// Several folders are read at once: with a cold cache, reading a tree's metadata is mostly
// waiting on the disk.
constexpr unsigned kScanThreads = 8;

class Scanner {
public:
    Scanner(const std::filesystem::path& source, const AskAboutFolder& ask, CopyProgress& progress,
            const std::atomic<bool>& cancel)
        : source_(source), ask_(ask), progress_(progress), cancel_(cancel) {}

    CopyPlan Run() {
        struct stat info {};
        if (::stat(source_.c_str(), &info) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                throw CopyError("A pasta de origem " + Quoted(source_) + " não existe.");
            throw CopyError("A pasta de origem " + Quoted(source_) +
                            " não pode ser lida: " + std::strerror(errno));
        }
        if (!S_ISDIR(info.st_mode))
            throw CopyError(Quoted(source_) + " não é uma pasta.");
        // Opened only as a trial: a source that cannot be listed ends here in a CopyError, before
        // ReadFolder would ask the operator about it.
        DIR* listing = ::opendir(source_.c_str());
        if (listing == nullptr)
            throw CopyError("A pasta de origem " + Quoted(source_) +
                            " não pode ser lida: " + std::strerror(errno));
        ::closedir(listing);

        pending_.push_back({});
        {
            // Leaving this block joins the jthreads, so Assemble can use read_ without the lock.
            std::vector<std::jthread> readers;
            for (unsigned i = 0; i < kScanThreads; ++i)
                readers.emplace_back([this] { ReadFolders(); });
        }
        return Assemble(EntryOf({}, info));
    }

private:
    void ReadFolders() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // The cancel flag is set from outside without a notification: look at it now and then.
            changed_.wait_for(lock, std::chrono::milliseconds(50),
                              [this] { return !pending_.empty() || outstanding_ == 0 || cancel_; });
            if (outstanding_ == 0 || cancel_)
                break;
            // An empty queue is not the end: another reader may be in a folder whose subfolders
            // are still to come. Only outstanding_ at 0 says that nothing more can.
            if (pending_.empty())
                continue;
            const std::filesystem::path folder = std::move(pending_.back());
            pending_.pop_back();
            lock.unlock();
            FolderContents contents = ReadFolder(folder);
            lock.lock();
            pending_.insert(pending_.end(), contents.subfolders.begin(), contents.subfolders.end());
            // The folder just read leaves the count as its subfolders enter it, under one hold of
            // the lock: a source with 3 subfolders goes from 1 to 3, and a folder without any
            // takes one off.
            outstanding_ += contents.subfolders.size();
            outstanding_ -= 1;
            read_.emplace(folder.string(), std::move(contents));
            changed_.notify_all();
        }
        changed_.notify_all();
    }

    FolderContents ReadFolder(const std::filesystem::path& relative) {
        FolderContents contents;
        const std::filesystem::path full = source_ / relative;
        DIR* listing = nullptr;
        for (;;) {
            listing = ::opendir(full.c_str());
            if (listing != nullptr)
                break;
            const std::string reason = std::strerror(errno);
            // Runs on a reader thread with the lock released, so the other readers go on while it
            // waits and may ask at the same time. Any answer but Retry leaves the contents empty;
            // a subfolder's own entry, made while reading its parent, stays in the plan.
            const FileErrorAnswer answer = ask_(full, reason);
            if (answer == FileErrorAnswer::Retry)
                continue;
            if (answer == FileErrorAnswer::Skip)
                contents.skipped.push_back({relative, reason});
            return contents;
        }
        const int folder = ::dirfd(listing);
        while (const dirent* item = ::readdir(listing)) {
            if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
                continue;
            struct stat info {};
            if (::fstatat(folder, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since it was listed
            PlanEntry entry = EntryOf(relative / item->d_name, info);
            switch (entry.kind) {
            case PlanEntry::Kind::Directory:
                contents.subfolders.push_back(entry.relative);
                contents.required_space += 4096;
                break;
            case PlanEntry::Kind::File:
                // The smaller figure leaves out both holes and block rounding: a 100-byte file in
                // a 4096-byte block counts 100, a 1 MiB file with 4096 bytes allocated counts
                // 4096. The progress counts the full size.
                contents.required_space += std::min(entry.size, entry.allocated);
                progress_.files_total += 1;
                progress_.bytes_total += entry.size;
                break;
            case PlanEntry::Kind::Symlink:
                entry.link_target = ReadLink(folder, item->d_name, info.st_size);
                progress_.files_total += 1;
                break;
            case PlanEntry::Kind::Special:
                contents.not_copied.push_back({entry.relative, SpecialReason(info.st_mode)});
                continue;
            }
            contents.entries.push_back(std::move(entry));
        }
        ::closedir(listing);
        return contents;
    }

    // Depth first from the source, in listing order: every folder comes before what it holds.
    CopyPlan Assemble(PlanEntry root) {
        CopyPlan plan;
        plan.root = std::move(root);
        std::vector<std::string> folders{std::string()};
        while (!folders.empty()) {
            const auto found = read_.find(folders.back());
            folders.pop_back();
            if (found == read_.end())
                continue; // not read: the copy was cancelled
            FolderContents& contents = found->second;
            for (auto& entry : contents.entries)
                plan.entries.push_back(std::move(entry));
            std::move(contents.not_copied.begin(), contents.not_copied.end(),
                      std::back_inserter(plan.not_copied));
            std::move(contents.skipped.begin(), contents.skipped.end(), std::back_inserter(plan.skipped));
            plan.required_space += contents.required_space;
            // Pushed last to first because folders are taken from the back: with a and b below the
            // source, everything below a comes before what b holds. The entries then read a, b,
            // a/x, b/y.
            for (auto subfolder = contents.subfolders.rbegin(); subfolder != contents.subfolders.rend();
                 ++subfolder)
                folders.push_back(subfolder->string());
        }
        return plan;
    }

    static std::string ReadLink(int folder, const char* name, off_t size_hint) {
        std::string target(static_cast<std::size_t>(size_hint > 0 ? size_hint : 256), '\0');
        for (;;) {
            const ssize_t length = ::readlinkat(folder, name, target.data(), target.size());
            if (length < 0)
                return {};
            // A full buffer may mean a cut target, so only a shorter result is accepted. With a
            // hint of 5 and a 5-byte target the first call fills the buffer; the second has room
            // for 10, gets 5 and ends the loop.
            if (static_cast<std::size_t>(length) < target.size()) {
                target.resize(static_cast<std::size_t>(length));
                return target;
            }
            target.resize(target.size() * 2);
        }
    }

    std::filesystem::path source_;
    const AskAboutFolder& ask_;
    CopyProgress& progress_;
    const std::atomic<bool>& cancel_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::filesystem::path> pending_;
    // Folders found but not yet stored in read_, whether queued or being read; it starts at 1 for
    // the source that Run queues. While readers run, it changes only under mutex_, as do pending_
    // and read_.
    std::size_t outstanding_ = 1;
    // Keyed by the path relative to the source, which itself has the empty key.
    std::unordered_map<std::string, FolderContents> read_;
};

} // namespace

CopyPlan ScanFolder(const std::filesystem::path& source, const AskAboutFolder& ask, CopyProgress& progress,
                    const std::atomic<bool>& cancel) {
    return Scanner(source, ask, progress, cancel).Run();
}

} // namespace platform
