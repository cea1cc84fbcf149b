#pragma once

#include "posix/unique_fd.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace platform {

// What the disk of the staging folder can hold, learnt by trying it there.
struct DestinationTraits {
    enum class CaseFolding { None, Ascii, Unicode };

    // Names differing only in case name the same file (FAT, exFAT, NTFS, network shares).
    CaseFolding folds_case = CaseFolding::None;
    bool hard_links = true;
    bool symlinks = true;
    bool special_bits = true;       // set-user-id, set-group-id and sticky bits
    bool owners = false;            // we may give files to other users, and the disk keeps them
    bool shares_blocks = false;     // files may share blocks (XFS with reflink, btrfs)
    std::string refused_characters; // of : ? * " \ < > | and the control characters (as \x01)
};

// How much the disk of a folder holds.
struct DiskSpace {
    bool known = false;           // false on a filesystem that reports no figures
    std::uint64_t available = 0;  // bytes free for us
    std::uint64_t block_size = 0; // the unit files take space in
    std::uint64_t size = 0;       // the whole filesystem's
};

// The file operations of the folder copy where the operating system can fail it, the walk of the
// data folder included. Tests derive
// from it to make a disk fill up, a file unreadable or a disk fold case. Failures throw
// std::system_error. Names are single names inside an open folder.
class FileOperations {
public:
    virtual ~FileOperations() = default;

    // Opens the folder at `relative` ("/" between names; empty for the folder itself) below the
    // open folder `root`, following no link on the way.
    virtual UniqueFd OpenFolder(int root, const std::string& relative);
    // Hands each name in the open folder to `take` ("." and ".." left out) until it returns false.
    virtual void ListFolder(int folder, const std::function<bool(const char* name)>& take);
    // What the entry `name` of the open folder is, the entry itself where it is a link.
    virtual struct stat Examine(int folder, const std::string& name);
    // Opens a file of the source for reading; never blocks on a pipe, never follows a link.
    virtual UniqueFd OpenSource(int folder, const std::string& name);
    // Creates a file of the destination, failing with EEXIST if anything has the name already.
    virtual UniqueFd CreateTarget(int folder, const std::string& name);
    // Shares the source's blocks with the target where the filesystem can; false where it cannot.
    virtual bool CloneFile(int source, int target);
    // Reads up to `length` bytes at `offset` of an open file; returns how many, 0 at its end.
    virtual std::size_t Read(int file, void* buffer, std::size_t length, std::uint64_t offset);
    // Writes all `length` bytes at `offset` of an open file.
    virtual void Write(int file, const void* buffer, std::size_t length, std::uint64_t offset);
    // The space of the disk of the folder, or of its nearest existing parent.
    virtual DiskSpace FreeSpace(const std::filesystem::path& folder);
    // Learns what the disk can hold by trying it in a folder of ours there.
    virtual DestinationTraits ProbeDestination(int folder);
    // The work that writes everything of the filesystem of the open folder to the disk. It owns
    // what it needs (a descriptor of its own), so it may be left to end on a thread of its own
    // after this object and the folder are gone.
    virtual std::function<void()> FilesystemFlush(int folder);
    // The coarsest step, in nanoseconds, in which the times of files on the open folder's disk
    // move: a write that soon after a file was read may leave its modification time as it was.
    // The system clock's tick on the Linux filesystems that keep nanoseconds; two seconds
    // elsewhere (FAT's and exFAT's, network shares, filesystems this does not know, a disk that
    // cannot be asked). Never throws.
    virtual std::int64_t TimeStep(int folder);
    // Renames an entry from one open folder to another, replacing an empty folder or a file there.
    virtual void Rename(int from_folder, const std::string& from, int to_folder, const std::string& to);
    // Swaps two entries of the open folder in one step; false where the filesystem cannot, or
    // cannot keep a folder's inode number from one mounting to the next (what tells the two apart
    // after a crash).
    virtual bool Exchange(int folder, const std::string& first, const std::string& second);
    // Removes the entry `name` of the open folder, a folder with everything in it.
    virtual void RemoveFolder(int folder, const std::string& name);
};

// The operations as the system does them.
FileOperations& SystemFileOperations();

} // namespace platform
