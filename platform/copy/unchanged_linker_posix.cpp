#include "copy/folder_cache.h"
#include "copy/unchanged_linker.h"
#include "posix/open_below.h"
#include "posix/system_reason.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Links are metadata work: several folders at once keep the disk busy, as for copies.
constexpr unsigned kWorkers = 8;

class Linker {
public:
    explicit Linker(CopyJob& job)
        : job_(job), earlier_(job.earlier_folder.get(), job.plan),
          targets_(job.staging_folder.get(), job.plan) {}

    void Link(std::uint32_t index) {
        const PlanEntry& entry = job_.plan.entries[index];
        if (!entry.unchanged || job_.states[index] != EntryState::Pending ||
            job_.states[entry.parent] != EntryState::Made)
            return;
        const std::string name(job_.plan.Name(entry));
        // The scan has just found the earlier copy as its backup sealed it (the program's own, the
        // file's size and time, its status unchanged since): it is not examined a second time.
        // Anything that keeps the link from being made leaves the file to be copied.
        try {
            if (::linkat(earlier_.Get(entry.parent), name.c_str(), targets_.Get(entry.parent), name.c_str(),
                         0) != 0)
                return;
        } catch (const std::system_error&) {
            return;
        }
        job_.states[index] = EntryState::Linked;
        job_.progress.files_linked += 1;
        job_.progress.bytes_linked += entry.size;
        job_.CreditWhole(entry);
    }

private:
    CopyJob& job_;
    FolderCache earlier_;
    FolderCache targets_;
};

// A linked file the earlier backup has no line for (its records were edited): its checksum is
// read from the copy, and its facts recorded so they match nothing, so it is copied next time.
void RecordFromCopy(CopyJob& job, std::uint32_t index) {
    const PlanEntry& entry = job.plan.entries[index];
    const UniqueFd folder = OpenFolderBelow(job.staging_folder.get(), job.plan.Relative(entry.parent));
    const UniqueFd copy(
        ::openat(folder.get(), std::string(job.plan.Name(entry)).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!copy || ::fstat(copy.get(), &info) != 0)
        FailSystem();
    Sha256 hash;
    std::vector<char> buffer(1 << 20);
    for (std::uint64_t offset = 0;;) {
        const std::size_t got = job.files.Read(copy.get(), buffer.data(), buffer.size(), offset);
        if (got == 0)
            break;
        hash.Add(buffer.data(), got);
        offset += got;
    }
    job.staging_records->Add(job.plan.Relative(index), FileFacts::Of(info), hash.Finish(), false);
}

} // namespace

void LinkUnchanged(CopyJob& job) {
    if (!job.traits.hard_links || !job.earlier_folder)
        return;
    // A folder's links by one thread: each link takes the folder's lock, and threads that wait
    // for it spin (measured on two cores: over a quarter of the links' time).
    ForEachEntry(job, job.plan.FolderRuns(), kWorkers, [&job] {
        return [linker = std::make_unique<Linker>(job), &job](std::uint32_t index) {
            if (job.plan.entries[index].kind == PlanEntry::Kind::File)
                linker->Link(index);
        };
    });
}

void RecordLinked(CopyJob& job) {
    // The keys of the linked files' names, in a list made at its size at once: at a million
    // files, lists grown a piece at a time by each thread held twice as much at their peak.
    std::size_t count = 0;
    for (std::uint32_t i = 1; i < job.plan.entries.size(); ++i)
        count += job.states[i] == EntryState::Linked ? 1 : 0;
    if (count == 0)
        return;
    std::vector<NameKey> keys;
    keys.reserve(count);
    std::uint32_t folder = PlanEntry::kNoParent;
    std::string folder_path;
    for (std::uint32_t i = 1; i < job.plan.entries.size(); ++i) {
        if (job.states[i] != EntryState::Linked)
            continue;
        const PlanEntry& entry = job.plan.entries[i];
        // A folder's entries come one after another in the plan: its path is made once.
        if (entry.parent != folder) {
            folder = entry.parent;
            folder_path = job.plan.Relative(folder);
        }
        const std::string name(job.plan.Name(entry));
        keys.push_back(NameKey::Of(folder_path.empty() ? name : folder_path + '/' + name));
    }
    std::sort(keys.begin(), keys.end());
    std::vector<NameKey> missing = job.previous.CopyRecords(keys, *job.staging_records);
    if (missing.empty())
        return;
    for (std::uint32_t i = 1; i < job.plan.entries.size(); ++i)
        if (job.states[i] == EntryState::Linked &&
            std::binary_search(missing.begin(), missing.end(), NameKey::Of(job.plan.Relative(i))))
            RecordFromCopy(job, i);
}

} // namespace platform
