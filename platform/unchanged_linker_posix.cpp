/*
 * Gives the new backup hard links to the earlier backup's copies of files that have not changed.
 * Eight threads take entry numbers from one counter; each has its own Linker with its own
 * FolderCache objects, while the job is shared. Link checks the entry, makes the link, adds its
 * record and only then marks the entry Made. An entry that fails a check stays Pending, and one
 * whose parent folder is not yet Made is passed over, so the folders have to be made first.
 */
#include "open_below.h"
#include "unchanged_linker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

// Links are metadata work: several at once keep the disk busy, as for copies.
constexpr unsigned kWorkers = 8;

class Linker {
public:
    explicit Linker(CopyJob& job)
        : job_(job), sources_(job.source_folder.get(), job.plan),
          earlier_(job.earlier_folder.get(), job.plan), targets_(job.staging_folder.get(), job.plan) {}

    void Link(std::uint32_t index) {
        const PlanEntry& entry = job_.plan.entries[index];
        if (job_.states[index] != EntryState::Pending || job_.states[entry.parent] != EntryState::Made)
            return;
        const std::string relative = job_.plan.Relative(index);
        const auto recorded = job_.previous.Find(relative);
        const std::string name(job_.plan.Name(entry));
        if (!recorded || !Unchanged(entry, name, recorded->facts))
            return;
        // Shared by the steps below and the check after them: it tells whether the name in the
        // staging folder is a link made here.
        bool linked = false;
        const Attempted attempted = job_.failures.Attempt(
            [&] { return relative; },
            [&] {
                // Anything that keeps the link from being made leaves the file to be copied.
                try {
                    linked = ::linkat(earlier_.Get(entry.parent), name.c_str(), targets_.Get(entry.parent),
                                      name.c_str(), 0) == 0;
                } catch (const std::system_error&) {
                }
                if (linked)
                    OnTarget(
                        [&] { job_.staging_records->Add(relative, recorded->facts, recorded->checksum); });
            },
            [&] {
                // linkat fails on a name that exists, so only a link made by this attempt is
                // removed. Clearing the flag keeps a second call from removing anything.
                if (std::exchange(linked, false))
                    ::unlinkat(targets_.Get(entry.parent), name.c_str(), 0);
            });
        if (attempted != Attempted::Done || !linked)
            return;
        job_.states[index] = EntryState::Made;
        job_.RememberShared(index, {recorded->facts, recorded->checksum});
        job_.progress.files_linked += 1;
        job_.progress.bytes_linked += entry.size;
        job_.CreditWhole(entry);
    }

private:
    // The data file is the one recorded, and the earlier backup's copy of it is as recorded.
    bool Unchanged(const PlanEntry& entry, const std::string& name, const FileFacts& recorded) {
        // The link will share its inode with the earlier copy, so that copy is checked as well as
        // the data file: a change in it would become part of the new backup. Symbolic links are
        // not followed and fail the regular file test.
        struct stat now {
        }, copy{};
        try {
            return ::fstatat(sources_.Get(entry.parent), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISREG(now.st_mode) && FileFacts::Of(now) == recorded &&
                   ::fstatat(earlier_.Get(entry.parent), name.c_str(), &copy, AT_SYMLINK_NOFOLLOW) == 0 &&
                   S_ISREG(copy.st_mode) && static_cast<std::uint64_t>(copy.st_size) == recorded.size &&
                   Nanoseconds(copy.st_mtim) == recorded.modified;
        } catch (const std::system_error&) {
            return false;
        }
    }

    CopyJob& job_;
    FolderCache sources_;
    FolderCache earlier_;
    FolderCache targets_;
};

} // namespace

void LinkUnchanged(CopyJob& job) {
    if (!job.traits.hard_links || !job.earlier_folder || job.previous.Empty())
        return;
    const std::size_t count = job.plan.entries.size();
    // Counting starts at 1, so entry 0 is never handed out. The atomic increment gives each index
    // to one worker only.
    std::atomic<std::size_t> next{1};
    // Declared after the counter, so the threads are joined before it is destroyed, and the
    // function returns only when they have all ended.
    std::vector<std::jthread> workers;
    for (unsigned i = 0; i < kWorkers; ++i)
        workers.emplace_back([&] {
            Linker linker(job);
            for (std::size_t index = next++; index < count && !job.failures.Stopping(); index = next++)
                if (job.plan.entries[index].kind == PlanEntry::Kind::File)
                    linker.Link(static_cast<std::uint32_t>(index));
        });
}

} // namespace platform
