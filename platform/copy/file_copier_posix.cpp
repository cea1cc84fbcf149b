#include "copy/file_copier.h"
#include "copy/folder_cache.h"
#include "copy/piece_thread.h"
#include "posix/open_below.h"
#include "store/backup_layout.h"
#include "store/piece_sums.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

// Read, hashed and written a piece at a time: the data is read once, the checksum made on the way.
constexpr std::size_t kPiece = 4 << 20;
// Files this large are read directly from the disk, into a buffer aligned as that needs.
constexpr std::uint64_t kDirectFrom = 1 << 20;
constexpr std::size_t kAlignment = 4096;
// A large file's next stretch is asked of the disk while this one is copied, and each written
// stretch starts going to the disk at once rather than all at the final flush.
constexpr std::uint64_t kStretch = 8 << 20;
// Several files at once: even a 2-core machine waits mostly on the disk and on metadata, and
// more requests in flight keep the disk busy (measured: 8 beat 4 and 16 on small files).
constexpr unsigned kWorkers = 8;
// A file that changed while it was copied is copied again, this many times in all.
constexpr int kTries = 3;
constexpr auto kPauseBeforeRetry = std::chrono::milliseconds(100);

[[noreturn]] void Fail(EntryFailure::Side side) { throw EntryFailure{side, errno}; }

bool NoLinksHere(int code) {
    return code == EPERM || code == EMLINK || code == EXDEV || code == EOPNOTSUPP || code == ENOSYS;
}

// Whether the file's modification time is within `step` (the coarsest step the data folder's disk
// keeps times in: see FileOperations::TimeStep) of now, too close for its facts to tell a later
// write apart: it is then recorded as not settled, and the next backup copies it again rather
// than trusting them. A file copied soon after it was written on a disk with fine times is
// trusted, and linked by the next run.
bool Racy(const struct stat& info, std::int64_t step) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(info.st_mtim) >= Nanoseconds(now) - step;
}

// What moves when a file is written to, the inode aside.
bool SameContentFacts(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && Nanoseconds(a.st_mtim) == Nanoseconds(b.st_mtim) &&
           Nanoseconds(a.st_ctim) == Nanoseconds(b.st_ctim);
}

class FileCopier {
public:
    explicit FileCopier(CopyJob& job)
        : job_(job), sources_(job.source_folder.get(), job.plan),
          targets_(job.staging_folder.get(), job.plan), first_targets_(job.staging_folder.get(), job.plan),
          earlier_(job.earlier_folder.get(), job.plan),
          time_step_(job.files.TimeStep(job.source_folder.get())) {
        buffers_[0] = AlignedPiece();
    }

    // Copies the file at this index of the plan, whatever its name's kind, unless it is linked
    // to the earlier backup already.
    void Copy(std::uint32_t index) {
        const PlanEntry& entry = job_.plan.entries[index];
        if (job_.states[index] == EntryState::Made || job_.states[index] == EntryState::Linked || Left(index))
            return;
        const std::string name(job_.plan.Name(entry));
        std::uint64_t credited = 0;
        int target_folder = -1;
        bool created = false;
        bool settled = true;
        const Attempted attempted = job_.failures.Attempt(
            [&] { return job_.plan.Relative(index); },
            [&] {
                const int source_folder = OnSource([&] { return sources_.Get(entry.parent); });
                const UniqueFd source = OnSource([&] { return job_.files.OpenSource(source_folder, name); });
                target_folder = OnTarget([&] { return targets_.Get(entry.parent); });
                for (int attempt = 1;; ++attempt) {
                    struct stat before {};
                    if (::fstat(source.get(), &before) != 0)
                        Fail(EntryFailure::Side::Source);
                    if (!S_ISREG(before.st_mode))
                        throw EntryFailure{EntryFailure::Side::Source, ELOOP};
                    UniqueFd target = OnTarget([&] { return job_.files.CreateTarget(target_folder, name); });
                    created = true;
                    const Checksum checksum =
                        CopyData(index, source.get(), target.get(), before, entry.Sparse(), credited);
                    struct stat after {};
                    if (::fstat(source.get(), &after) != 0)
                        Fail(EntryFailure::Side::Source);
                    settled = SameContentFacts(before, after);
                    if (settled || attempt == kTries) {
                        Finish(index, target, after, checksum, settled);
                        return;
                    }
                    // Changed while it was copied: once more, from the start.
                    target.reset();
                    (void)::unlinkat(target_folder, name.c_str(), 0); // made again under the name
                    created = false;
                    job_.progress.bytes_done -= std::exchange(credited, 0);
                    std::this_thread::sleep_for(kPauseBeforeRetry);
                    if (job_.failures.Stopping())
                        throw Stopped{};
                }
            },
            [&] {
                job_.progress.bytes_done -= std::exchange(credited, 0);
                if (std::exchange(created, false))
                    (void)::unlinkat(target_folder, name.c_str(), 0); // the next attempt makes it anew
            });
        if (attempted == Attempted::Stopped)
            return;
        job_.states[index] = attempted == Attempted::Done ? EntryState::Made : EntryState::Left;
        if (attempted == Attempted::Done && !settled)
            job_.failures.Changed(job_.plan.Relative(index));
        Finished(entry, credited);
    }

    // A further name of a file: a link to the first name's copy where that is the same file.
    // Linked like a first name linked to the earlier backup, it is recorded with the earlier
    // backup's line for its own name; like a copied first name, with that copy's record.
    void Link(std::uint32_t index) {
        const PlanEntry& entry = job_.plan.entries[index];
        if (Left(index))
            return;
        const auto first = static_cast<std::uint32_t>(entry.extra);
        const std::string name(job_.plan.Name(entry));
        const std::string first_name(job_.plan.Name(job_.plan.entries[first]));
        const bool first_linked = job_.states[first] == EntryState::Linked;
        const auto shared = SharedRecordOf(first);
        bool copy_instead =
            (first_linked ? !entry.unchanged : job_.states[first] != EntryState::Made || !shared) ||
            !SameFileAsFirst(index, name);
        bool linked = false;
        const auto make_link = [&] {
            const int from = OnTarget([&] { return first_targets_.Get(job_.plan.entries[first].parent); });
            const int to = OnTarget([&] { return targets_.Get(entry.parent); });
            if (::linkat(from, first_name.c_str(), to, name.c_str(), 0) != 0) {
                if (!NoLinksHere(errno))
                    Fail(EntryFailure::Side::Target);
                copy_instead = true;
                return;
            }
            linked = true;
            if (first_linked)
                return;
            if (job_.check != nullptr)
                job_.check->Check(job_.plan.Relative(index), shared->checksum);
            else
                OnTarget([&] {
                    job_.staging_records->Add(job_.plan.Relative(index), shared->facts, shared->checksum,
                                              shared->settled);
                });
        };
        const Attempted attempted =
            copy_instead
                ? Attempted::Done
                : job_.failures.Attempt([&] { return job_.plan.Relative(index); }, make_link,
                                        [&] {
                                            if (std::exchange(linked, false)) // made anew next
                                                (void)::unlinkat(targets_.Get(entry.parent), name.c_str(), 0);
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
        job_.states[index] = attempted != Attempted::Done ? EntryState::Left
                             : first_linked               ? EntryState::Linked
                                                          : EntryState::Made;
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

    std::optional<CopyJob::SharedRecord> SharedRecordOf(std::uint32_t first) {
        const std::lock_guard lock(job_.shared_lock);
        const auto found = job_.shared_records.find(first);
        if (found == job_.shared_records.end())
            return std::nullopt;
        return found->second;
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

    // The copy's mode, times and owner, its record, and the file closed.
    void Finish(std::uint32_t index, UniqueFd& target, const struct stat& source, const Checksum& checksum,
                bool settled) {
        OnTarget([&] {
            ApplyMetadata(job_, index, target.get(),
                          {source.st_mode, source.st_uid, source.st_gid, source.st_atim, source.st_mtim});
        });
        if (::close(target.release()) != 0)
            Fail(EntryFailure::Side::Target);
        const FileFacts facts = FileFacts::Of(source);
        const bool trusted = settled && !Racy(source, time_step_);
        summing_.clone.reset();
        if (summing_.active) {
            summing_.sums.modified = Nanoseconds(source.st_mtim);
            OnTarget([&] {
                job_.staging_records->AddPieceSums(EscapeName(job_.plan.Relative(index)), summing_.sums);
            });
        }
        if (job_.check != nullptr)
            job_.check->Check(job_.plan.Relative(index), checksum);
        else
            OnTarget([&] { job_.staging_records->Add(job_.plan.Relative(index), facts, checksum, trusted); });
        job_.RememberShared(index, {facts, checksum, trusted});
    }

    // Done or left out, the file counts in full, holes included.
    void Finished(const PlanEntry& entry, std::uint64_t credited) {
        if (credited < entry.size)
            job_.progress.bytes_done += entry.size - credited;
        job_.progress.files_done += 1;
    }

    Checksum CopyData(std::uint32_t index, int source, int target, const struct stat& info, bool sparse,
                      std::uint64_t& credited) {
        const auto size = static_cast<std::uint64_t>(info.st_size);
        Sha256 hash;
        // A restore checks what the backup's disk holds, not what the cache remembers of it.
        if (job_.check != nullptr)
            (void)::posix_fadvise(source, 0, 0, POSIX_FADV_DONTNEED); // only advice
        // Where the disk shares blocks, the copy costs nothing; the checksum still needs a read. A
        // disk that refused once is not asked again.
        const bool cloned =
            job_.clone_works && OnTarget([&] { return job_.files.CloneFile(source, target); });
        if (!cloned)
            job_.clone_works = false;
        StartSumming(index, target, size, sparse || cloned);
        // A large file is read straight from the disk into the buffer: one copy of its bytes fewer,
        // and the cache the installation's programs use is not flooded with the backup's data.
        if (!sparse && size >= kDirectFrom &&
            ::fcntl(source, F_SETFL, ::fcntl(source, F_GETFL) | O_DIRECT) == 0 && !cloned)
            (void)::fcntl(target, F_SETFL, ::fcntl(target, F_GETFL) | O_DIRECT); // else through the cache
        if (sparse) {
            CopySparse(source, cloned ? -1 : target, size, hash, credited);
        } else {
            const std::uint64_t end = CopyRange(source, cloned ? -1 : target, 0, size, hash, credited);
            // Cut to the length read: a file that got shorter, a last block written whole, or a
            // clone of a longer earlier copy.
            if (!cloned && ::ftruncate(target, static_cast<off_t>(end)) != 0)
                Fail(EntryFailure::Side::Target);
            if (summing_.active) {
                summing_.sums.size = end;
                summing_.sums.sums.resize(PieceSums::PiecesIn(end));
            }
        }
        return hash.Finish();
    }

    // Copies [from, to) of the source, or only reads it when `target` is -1, hashing the bytes on
    // the way; returns where the source ended, which is `to` unless it got shorter since it was
    // opened. Over a range of several pieces, the next piece is read on one thread and the last
    // one written on another while this one is hashed, each in a buffer of its own: reading,
    // hashing and writing a large file then take the time of the slowest, not of the three.
    std::uint64_t CopyRange(int source, int target, std::uint64_t from, std::uint64_t to, Sha256& hash,
                            std::uint64_t& credited) {
        const bool long_range = to - from > kPiece;
        PieceThread* const reader = long_range ? &Reader() : nullptr;
        PieceThread* const writer = long_range && target >= 0 ? &Writer() : nullptr;
        const auto read = [this, source, to](std::size_t buffer, std::uint64_t offset) {
            // Read ahead through the cache only while reading through it (a disk may refuse direct
            // reads halfway): a read straight from the disk would read those bytes a second time.
            if (offset % kStretch == 0 && offset + kStretch < to &&
                (::fcntl(source, F_GETFL) & O_DIRECT) == 0)
                (void)::posix_fadvise(source, static_cast<off_t>(offset + kStretch),
                                      static_cast<off_t>(kStretch),
                                      POSIX_FADV_WILLNEED); // only advice
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, to - offset));
            return OnSource([&] { return ReadPiece(source, buffers_[buffer].get(), wanted, offset); });
        };
        std::size_t read_ahead = 0; // what the reader's thread got of the piece it was handed
        // After what the threads use, so they have let go of it before it goes.
        const PieceThreadDrain drain_reader(reader);
        const PieceThreadDrain drain_writer(writer);
        std::size_t current = 0;
        std::uint64_t offset = from;
        if (reader != nullptr && offset < to)
            reader->Hand([&read, &read_ahead, offset] { read_ahead = read(0, offset); });
        while (offset < to) {
            if (job_.failures.Stopping())
                throw Stopped{};
            std::size_t got = 0;
            if (reader != nullptr) {
                reader->Finish();
                got = read_ahead;
            } else {
                got = read(current, offset);
            }
            if (got == 0)
                break;
            // The third buffer: the writer's thread holds the one before this, and the one before
            // that was written before it took it.
            const std::size_t next = reader != nullptr ? (current + 1) % kBuffers : current;
            if (reader != nullptr && offset + got < to)
                reader->Hand([&read, &read_ahead, next, at = offset + got] { read_ahead = read(next, at); });
            char* const piece = buffers_[current].get();
            hash.Add(piece, got);
            const auto write = [this, target, piece, got, offset] {
                OnTarget([&] { WriteChanged(target, piece, got, offset); });
                if ((offset + got) % kStretch == 0)
                    // Only starts the writing early; the flush before the commit is what counts.
                    (void)::sync_file_range(target, static_cast<off_t>(offset + got - kStretch),
                                            static_cast<off_t>(kStretch), SYNC_FILE_RANGE_WRITE);
            };
            if (writer != nullptr)
                writer->Hand(write);
            else if (target >= 0)
                write();
            current = next;
            offset += got;
            credited += got;
            job_.progress.bytes_done += got;
        }
        if (writer != nullptr)
            writer->Finish();
        return offset;
    }

    // Where the disk shares blocks, a large file's pieces are summed for the next backup; a changed
    // one starts as a clone of the earlier backup's copy, if that copy is still what the earlier
    // backup summed: the same size and time, its status unchanged since that backup was sealed.
    void StartSumming(std::uint32_t index, int target, std::uint64_t size, bool unsummed) {
        summing_.active =
            job_.traits.shares_blocks && job_.check == nullptr && !unsummed && size >= kPieceSumsFrom;
        summing_.base = nullptr;
        summing_.clone.reset();
        if (!summing_.active)
            return;
        summing_.sums.sums.assign(PieceSums::PiecesIn(size), {});
        const PieceSums* const base =
            job_.earlier_folder ? job_.previous.PieceSumsOf(job_.plan.Relative(index)) : nullptr;
        if (base == nullptr)
            return;
        UniqueFd copy;
        try {
            const PlanEntry& entry = job_.plan.entries[index];
            copy.reset(::openat(earlier_.Get(entry.parent), std::string(job_.plan.Name(entry)).c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        } catch (const std::system_error&) {
            return;
        }
        struct stat info {};
        if (!copy || ::fstat(copy.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            !TrustedAccount(info.st_uid) || static_cast<std::uint64_t>(info.st_size) != base->size ||
            Nanoseconds(info.st_mtim) != base->modified || Nanoseconds(info.st_ctim) >= job_.previous.Seal())
            return;
        if (!OnTarget([&] { return job_.files.CloneFile(copy.get(), target); }))
            return;
        summing_.base = base;
        // The clone read back, to tell which blocks of a differing piece differ: what it holds is
        // the earlier copy as it was cloned, whatever is done to that copy since.
        summing_.clone.reset(
            ::open(("/proc/self/fd/" + std::to_string(target)).c_str(), O_RDONLY | O_CLOEXEC));
        // XFS sets aside several blocks for each block written into shared blocks unless told
        // otherwise; a disk that takes no such hint (btrfs) needs none.
        fsxattr hint{};
        if (::ioctl(target, FS_IOC_FSGETXATTR, &hint) == 0) {
            hint.fsx_xflags |= FS_XFLAG_COWEXTSIZE;
            hint.fsx_cowextsize = static_cast<std::uint32_t>(kAlignment);
            (void)::ioctl(target, FS_IOC_FSSETXATTR, &hint); // only a hint on how to share
        }
    }

    // Writes what of a piece the copy does not hold yet: all of it, unless the copy started as a
    // clone; the pieces' checksums noted on the way.
    void WriteChanged(int target, char* piece, std::size_t length, std::uint64_t offset) {
        // Pieces are summed where they start in the file; a read that came back short of a piece's
        // end leaves the rest of the file to be written whole, and nothing summed.
        if (offset % kPieceSpan != 0)
            summing_.active = false;
        if (!summing_.active) {
            WritePiece(target, piece, length, offset);
            return;
        }
        constexpr std::size_t kNone = SIZE_MAX;
        std::size_t changed = kNone; // where the stretch of differing pieces being gathered starts
        for (std::size_t at = 0; at < length; at += kPieceSpan) {
            const auto span = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSpan, length - at));
            const std::size_t number = (offset + at) / kPieceSpan;
            const PieceSum sum = SumOfPiece(piece + at, span);
            summing_.sums.sums[number] = sum;
            const bool in_clone = summing_.base != nullptr && number < summing_.base->sums.size();
            // An earlier version's sums are of another hash: its pieces are told apart block by block.
            const bool held =
                in_clone && summing_.base->hash == PieceHash::Xxh3 && summing_.base->sums[number] == sum;
            // A whole piece of the clone that differs: only its blocks that differ are written.
            const bool by_blocks = in_clone && !held && span == kPieceSpan &&
                                   (number + 1) * kPieceSpan <= summing_.base->size && summing_.clone;
            if ((held || by_blocks) && changed != kNone) {
                WritePiece(target, piece + changed, at - changed, offset + changed);
                changed = kNone;
            }
            if (by_blocks)
                WriteDifferingBlocks(target, piece + at, offset + at);
            else if (!held && changed == kNone)
                changed = at;
        }
        if (changed != kNone)
            WritePiece(target, piece + changed, length - changed, offset + changed);
    }

    // Writes the blocks of a whole piece that differ from what the clone holds there.
    void WriteDifferingBlocks(int target, char* piece, std::uint64_t offset) {
        if (!clone_piece_)
            clone_piece_ = AlignedPiece(kPieceSpan);
        if (job_.files.Read(summing_.clone.get(), clone_piece_.get(), kPieceSpan, offset) != kPieceSpan) {
            WritePiece(target, piece, kPieceSpan, offset);
            return;
        }
        for (std::size_t at = 0; at < kPieceSpan;) {
            if (std::memcmp(piece + at, clone_piece_.get() + at, kAlignment) == 0) {
                at += kAlignment;
                continue;
            }
            std::size_t end = at + kAlignment;
            while (end < kPieceSpan && std::memcmp(piece + end, clone_piece_.get() + end, kAlignment) != 0)
                end += kAlignment;
            WritePiece(target, piece + at, end - at, offset + at);
            at = end;
        }
    }

    // The reader's thread and the other two buffers, made when the first large file comes.
    PieceThread& Reader() {
        if (!reader_) {
            for (std::size_t i = 1; i < kBuffers; ++i)
                buffers_[i] = AlignedPiece();
            reader_ = std::make_unique<PieceThread>();
        }
        return *reader_;
    }

    // The writer's thread, made when the first large file comes.
    PieceThread& Writer() {
        if (!writer_)
            writer_ = std::make_unique<PieceThread>();
        return *writer_;
    }

    // Reads a piece of the source. A direct read asks for whole aligned blocks (the file's end
    // comes back short); a disk that takes no direct reads after all is read the usual way.
    std::size_t ReadPiece(int source, char* piece, std::size_t wanted, std::uint64_t offset) {
        const int flags = ::fcntl(source, F_GETFL);
        if ((flags & O_DIRECT) == 0)
            return job_.files.Read(source, piece, wanted, offset);
        try {
            const std::size_t aligned = (wanted + kAlignment - 1) / kAlignment * kAlignment;
            return std::min(job_.files.Read(source, piece, aligned, offset), wanted);
        } catch (const std::system_error& error) {
            if (error.code().value() != EINVAL)
                throw;
            (void)::fcntl(source, F_SETFL, flags & ~O_DIRECT); // a refusal shows in the read again
            return job_.files.Read(source, piece, wanted, offset);
        }
    }

    // Writes a piece of the copy. A file read directly is written directly too, in whole blocks
    // (the last one padded with zeros; the file is cut to its length at the end); a disk that takes
    // no direct writes is written the usual way.
    void WritePiece(int target, char* piece, std::size_t length, std::uint64_t offset) {
        const int flags = ::fcntl(target, F_GETFL);
        if ((flags & O_DIRECT) != 0) {
            const std::size_t aligned = (length + kAlignment - 1) / kAlignment * kAlignment;
            std::memset(piece + length, 0, aligned - length);
            try {
                job_.files.Write(target, piece, aligned, offset);
                return;
            } catch (const std::system_error& error) {
                if (error.code().value() != EINVAL)
                    throw;
                (void)::fcntl(target, F_SETFL, flags & ~O_DIRECT); // a refusal shows in the write again
            }
        }
        job_.files.Write(target, piece, length, offset);
    }

    // Only the data is copied; the holes between stay holes (and count as zeros in the checksum),
    // and the length is set at the end.
    void CopySparse(int source, int target, std::uint64_t size, Sha256& hash, std::uint64_t& credited) {
        std::uint64_t hashed = 0;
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
            hash.AddZeros(static_cast<std::uint64_t>(data) - hashed);
            hashed = CopyRange(source, target, static_cast<std::uint64_t>(data),
                               static_cast<std::uint64_t>(hole), hash, credited);
            position = hole;
        }
        hash.AddZeros(size > hashed ? size - hashed : 0);
        if (target >= 0 && ::ftruncate(target, static_cast<off_t>(size)) != 0)
            Fail(EntryFailure::Side::Target);
    }

    CopyJob& job_;
    FolderCache sources_;
    FolderCache targets_;
    FolderCache first_targets_;
    FolderCache earlier_;
    std::int64_t time_step_;
    struct Summing {
        bool active = false;
        const PieceSums* base = nullptr; // the earlier copy's, once the copy started as its clone
        UniqueFd clone;                  // the copy, opened to read what the clone holds
        PieceSums sums;
    } summing_;
    struct Free {
        void operator()(char* memory) const { ::free(memory); }
    };
    using Piece = std::unique_ptr<char[], Free>;
    static Piece AlignedPiece(std::size_t size = kPiece) {
        Piece piece(static_cast<char*>(::aligned_alloc(kAlignment, size)));
        if (!piece)
            throw std::bad_alloc();
        return piece;
    }
    // Declared before the threads, so those have stopped before they go.
    static constexpr std::size_t kBuffers = 3;
    Piece buffers_[kBuffers]; // aligned for direct reads; the other two for a large file's threads
    Piece clone_piece_;       // a piece of a clone, read back by the writer
    std::unique_ptr<PieceThread> reader_;
    std::unique_ptr<PieceThread> writer_;
};

} // namespace

void CopyFiles(CopyJob& job) {
    // Runs of 64 entries; a run also ends once its files reach 32 MiB, so large files go to every
    // thread.
    ForEachEntry(job, job.plan.Runs(64, std::uint64_t{32} << 20), kWorkers, [&job] {
        return [copier = std::make_unique<FileCopier>(job), &job](std::uint32_t index) {
            if (job.plan.entries[index].kind == PlanEntry::Kind::File)
                copier->Copy(index);
        };
    });
    FileCopier linker(job);
    for (std::uint32_t index = 1; index < job.plan.entries.size() && !job.failures.Stopping(); ++index)
        if (job.plan.entries[index].kind == PlanEntry::Kind::HardLink)
            linker.Link(index);
}

} // namespace platform
