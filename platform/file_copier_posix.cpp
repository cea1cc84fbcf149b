#include "file_copier.h"
#include "open_below.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

// Big enough for the kernel to copy efficiently, small enough to cancel within a second even on
// a slow disk, and to show progress often.
constexpr std::uint64_t kChunk = 4 << 20;
// Several files at once: even a 2-core machine waits mostly on the disk and on metadata, and
// more requests in flight keep the disk busy (measured: 8 beat 4 and 16 on small files).
constexpr unsigned kWorkers = 8;

[[noreturn]] void Fail(EntryFailure::Side side) { throw EntryFailure{side, errno}; }

bool NoLinksHere(int code) {
    return code == EPERM || code == EMLINK || code == EXDEV || code == EOPNOTSUPP || code == ENOSYS;
}

class FileCopier {
public:
    explicit FileCopier(CopyJob& job)
        : job_(job), sources_(job.source_folder.get(), job.plan),
          targets_(job.staging_folder.get(), job.plan), first_targets_(job.staging_folder.get(), job.plan) {}

    // Copies the file at this index of the plan, whatever its name's kind.
    void Copy(std::uint32_t index) {
        const PlanEntry& entry = job_.plan.entries[index];
        if (Left(index))
            return;
        const std::string name(job_.plan.Name(entry));
        std::uint64_t credited = 0;
        int target_folder = -1;
        bool created = false;
        const Attempted attempted = job_.failures.Attempt(
            [&] { return job_.plan.Relative(index); },
            [&] {
                const int source_folder = OnSource([&] { return sources_.Get(entry.parent); });
                const UniqueFd source = OnSource([&] { return job_.files.OpenSource(source_folder, name); });
                struct stat info {};
                if (::fstat(source.get(), &info) != 0)
                    Fail(EntryFailure::Side::Source);
                if (!S_ISREG(info.st_mode))
                    throw EntryFailure{EntryFailure::Side::Source, ELOOP};
                target_folder = OnTarget([&] { return targets_.Get(entry.parent); });
                UniqueFd target = OnTarget([&] { return job_.files.CreateTarget(target_folder, name); });
                created = true;
                CopyData(source.get(), target.get(), info, entry.Sparse(), credited);
                OnTarget([&] {
                    ApplyMetadata(job_, index, target.get(),
                                  {info.st_mode, info.st_uid, info.st_gid, info.st_atim, info.st_mtim});
                });
                if (::close(target.release()) != 0)
                    Fail(EntryFailure::Side::Target);
            },
            [&] {
                job_.progress.bytes_done -= std::exchange(credited, 0);
                if (std::exchange(created, false))
                    ::unlinkat(target_folder, name.c_str(), 0);
            });
        if (attempted == Attempted::Stopped)
            return;
        job_.states[index] = attempted == Attempted::Done ? EntryState::Made : EntryState::Left;
        Finished(entry, credited);
    }

    // A further name of a file: a link to the first name's copy where that is the same file.
    void Link(std::uint32_t index) {
        const PlanEntry& entry = job_.plan.entries[index];
        if (Left(index))
            return;
        const auto first = static_cast<std::uint32_t>(entry.extra);
        const std::string name(job_.plan.Name(entry));
        const std::string first_name(job_.plan.Name(job_.plan.entries[first]));
        bool copy_instead = job_.states[first] != EntryState::Made || !SameFileAsFirst(index, name);
        const Attempted attempted =
            copy_instead
                ? Attempted::Done
                : job_.failures.Attempt(
                      [&] { return job_.plan.Relative(index); },
                      [&] {
                          const int from =
                              OnTarget([&] { return first_targets_.Get(job_.plan.entries[first].parent); });
                          const int to = OnTarget([&] { return targets_.Get(entry.parent); });
                          if (::linkat(from, first_name.c_str(), to, name.c_str(), 0) == 0)
                              return;
                          if (!NoLinksHere(errno))
                              Fail(EntryFailure::Side::Target);
                          copy_instead = true;
                      });
        if (attempted == Attempted::Stopped)
            return;
        if (copy_instead) {
            job_.progress.bytes_total += entry.size;
            job_.plan.entries[index].kind = PlanEntry::Kind::File;
            job_.plan.entries[index].extra = job_.plan.entries[first].extra;
            Copy(index);
            return;
        }
        job_.states[index] = attempted == Attempted::Done ? EntryState::Made : EntryState::Left;
        job_.progress.files_done += 1;
    }

private:
    // Left out already, or inside a folder left out.
    bool Left(std::uint32_t index) {
        const PlanEntry& entry = job_.plan.entries[index];
        if (job_.states[index] == EntryState::Left)
            return true;
        if (job_.states[entry.parent] != EntryState::Left)
            return false;
        job_.states[index] = EntryState::Left;
        job_.CreditWhole(entry);
        return true;
    }

    bool SameFileAsFirst(std::uint32_t index, const std::string& name) {
        const auto found =
            job_.plan.shared_files.find(static_cast<std::uint32_t>(job_.plan.entries[index].extra));
        struct stat info {};
        try {
            return found != job_.plan.shared_files.end() &&
                   ::fstatat(sources_.Get(job_.plan.entries[index].parent), name.c_str(), &info,
                             AT_SYMLINK_NOFOLLOW) == 0 &&
                   FileIdentity{info.st_dev, info.st_ino} == found->second;
        } catch (const std::system_error&) {
            return false;
        }
    }

    // Done or left out, the file counts in full, holes included.
    void Finished(const PlanEntry& entry, std::uint64_t credited) {
        if (credited < entry.size)
            job_.progress.bytes_done += entry.size - credited;
        job_.progress.files_done += 1;
    }

    void CopyData(int source, int target, const struct stat& info, bool sparse, std::uint64_t& credited) {
        const auto size = static_cast<std::uint64_t>(info.st_size);
        if (OnTarget([&] { return job_.files.CloneFile(source, target); }))
            return;
        if (sparse)
            CopySparse(source, target, size, credited);
        else
            CopyRange(source, target, 0, size, credited);
    }

    // Which side failed a copy between the two: if the source still reads there, the destination.
    static EntryFailure::Side SideOf(int code, int source, std::uint64_t offset) {
        if (code == ENOSPC || code == EDQUOT || code == EROFS || code == EFBIG)
            return EntryFailure::Side::Target;
        char byte;
        return ::pread(source, &byte, 1, static_cast<off_t>(offset)) < 0 ? EntryFailure::Side::Source
                                                                         : EntryFailure::Side::Target;
    }

    void CopyRange(int source, int target, std::uint64_t from, std::uint64_t to, std::uint64_t& credited) {
        for (std::uint64_t offset = from; offset < to;) {
            if (job_.failures.Stopping())
                throw Stopped{};
            const std::uint64_t length = std::min(kChunk, to - offset);
            // Ask for the next piece of a large file while this one is copied.
            if (length == kChunk && offset + length < to)
                ::posix_fadvise(source, static_cast<off_t>(offset + length), static_cast<off_t>(kChunk),
                                POSIX_FADV_WILLNEED);
            std::uint64_t copied = 0;
            try {
                copied = job_.files.CopyChunk(source, target, offset, length);
            } catch (const std::system_error& error) {
                throw EntryFailure{SideOf(error.code().value(), source, offset), error.code().value()};
            }
            if (copied == 0)
                return; // the file got shorter since it was opened
            // Start writing a large file's piece to the disk now, while the next is read, rather
            // than all at the final flush; this waits for nothing. Small files are left to the
            // flush, which writes them together.
            if (copied == kChunk)
                ::sync_file_range(target, static_cast<off_t>(offset), static_cast<off_t>(copied),
                                  SYNC_FILE_RANGE_WRITE);
            offset += copied;
            credited += copied;
            job_.progress.bytes_done += copied;
        }
    }

    // Only the data is copied; the holes between stay holes, and the length is set at the end.
    void CopySparse(int source, int target, std::uint64_t size, std::uint64_t& credited) {
        for (off_t position = 0; static_cast<std::uint64_t>(position) < size;) {
            const off_t data = ::lseek(source, position, SEEK_DATA);
            if (data < 0 && errno == ENXIO)
                break;
            if (data < 0)
                Fail(EntryFailure::Side::Source);
            off_t hole = ::lseek(source, data, SEEK_HOLE);
            if (hole < 0)
                Fail(EntryFailure::Side::Source);
            hole = std::min<off_t>(hole, static_cast<off_t>(size));
            CopyRange(source, target, static_cast<std::uint64_t>(data), static_cast<std::uint64_t>(hole),
                      credited);
            position = hole;
        }
        if (::ftruncate(target, static_cast<off_t>(size)) != 0)
            Fail(EntryFailure::Side::Target);
    }

    CopyJob& job_;
    FolderCache sources_;
    FolderCache targets_;
    FolderCache first_targets_;
};

} // namespace

void CopyFiles(CopyJob& job) {
    const std::size_t count = job.plan.entries.size();
    std::atomic<std::size_t> next{1};
    {
        std::vector<std::jthread> workers;
        for (unsigned i = 0; i < kWorkers; ++i)
            workers.emplace_back([&] {
                FileCopier copier(job);
                for (std::size_t index = next++; index < count && !job.failures.Stopping(); index = next++)
                    if (job.plan.entries[index].kind == PlanEntry::Kind::File)
                        copier.Copy(static_cast<std::uint32_t>(index));
            });
    }
    FileCopier linker(job);
    for (std::uint32_t index = 1; index < count && !job.failures.Stopping(); ++index)
        if (job.plan.entries[index].kind == PlanEntry::Kind::HardLink)
            linker.Link(index);
}

} // namespace platform
