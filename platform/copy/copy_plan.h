#pragma once

#include "copy/copy_types.h"
#include "posix/times.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace platform {

// A growing array whose elements never move: it grows by whole blocks, so a plan of a million
// entries never holds a second copy of itself while it grows.
template <typename T, std::size_t kBlock = 8192> class StableArray {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t index) { return blocks_[index / kBlock][index % kBlock]; }
    const T& operator[](std::size_t index) const { return blocks_[index / kBlock][index % kBlock]; }
    T& push_back(T value) {
        if (size_ % kBlock == 0)
            blocks_.push_back(std::make_unique<T[]>(kBlock));
        T& slot = (*this)[size_++];
        slot = std::move(value);
        return slot;
    }

private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

// The names and link targets of a plan, kept together in large blocks: a million small strings
// would each cost an allocation of their own.
class NamePool {
public:
    std::uint64_t Add(std::string_view text);
    std::string_view Get(std::uint64_t offset, std::size_t length) const {
        return {blocks_[offset / kBlock].get() + offset % kBlock, length};
    }

private:
    static constexpr std::size_t kBlock = 1 << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = kBlock; // in the last block
};

// One entry of the data folder, in 56 bytes: a plan holds a million of them at once.
struct PlanEntry {
    // A hard link is a further name of a file already in the plan (`extra` is its first name).
    enum class Kind : std::uint8_t { Directory, File, Symlink, HardLink };
    static constexpr std::uint32_t kNoParent = UINT32_MAX;

    std::uint64_t size = 0;    // of a file or a hard link's file
    std::int64_t accessed = 0; // nanoseconds since 1970
    std::int64_t modified = 0;
    // Where the name is in the plan's names (48 bits reach 256 TiB of them), and its length.
    std::uint64_t name : 48 = 0;
    std::uint64_t name_length : 16 = 0;
    // A link's target in the plan's names; a hard link's first name; the disk space a file takes
    // in the data folder (less than its size when it has holes). The length is a link target's.
    std::uint64_t extra : 48 = 0;
    std::uint64_t extra_length : 16 = 0;
    std::uint32_t parent = kNoParent;
    uid_t owner = 0;
    gid_t group = 0;
    std::uint16_t mode = 0; // permission and special bits
    Kind kind = Kind::Directory;
    bool unchanged = false; // a file whose facts, when scanned, were those the earlier backup recorded

    bool Sparse() const { return kind == Kind::File && extra < size; }
};
static_assert(sizeof(PlanEntry) == 56);

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Everything below a folder. Entry 0 is the folder itself; every folder comes before what it
// holds.
struct CopyPlan {
    StableArray<PlanEntry> entries;
    NamePool names;
    std::vector<PathReason> skipped;    // folders the operator chose to leave out while scanning
    std::vector<PathReason> not_copied; // sockets, pipes and devices
    // Files unchanged since the earlier backup whose copies there changed after it was sealed.
    std::vector<std::string> altered_copies;
    // Files with several names in the data folder: the index of the first name → the file.
    std::unordered_map<std::uint32_t, FileIdentity> shared_files;

    std::string_view Name(const PlanEntry& entry) const { return names.Get(entry.name, entry.name_length); }
    std::string_view LinkTarget(const PlanEntry& entry) const {
        return names.Get(entry.extra, entry.extra_length);
    }
    // The entry's path below the data folder, with "/" between names; empty for the folder itself.
    std::string Relative(std::uint32_t index) const;
    // Where each run of consecutive entries after the folder itself starts, and past the last one:
    // a run ends after `entries_per_run` entries or once its files reach `bytes_per_run`, so a
    // few large files are shared among the threads as many small ones are.
    std::vector<std::uint32_t> Runs(std::size_t entries_per_run, std::uint64_t bytes_per_run) const;
    // The same, a run for each stretch of entries of one folder: work that takes the folder's
    // lock for each entry (a link) is then never done by two threads in one folder at once.
    std::vector<std::uint32_t> FolderRuns() const;
};

} // namespace platform
