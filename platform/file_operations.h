#pragma once

#include "unique_fd.h"

#include <cstdint>
#include <filesystem>

namespace platform {

// The file operations of the folder copy where the operating system can fail it. Tests derive
// from it to make a disk fill up or a file unreadable. Failures throw std::system_error.
class FileOperations {
public:
    virtual ~FileOperations() = default;

    // Opens a file of the source for reading.
    virtual UniqueFd OpenSource(const std::filesystem::path& file);
    // Creates (or empties) a file of the destination, never following a link in its place.
    virtual UniqueFd CreateTarget(const std::filesystem::path& file);
    // Shares the source's blocks with the target where the filesystem can; false where it cannot.
    virtual bool CloneFile(int source, int target);
    // Copies up to `length` bytes at `offset` of the source to the same offset of the target;
    // returns how many, 0 at the source's end.
    virtual std::uint64_t CopyChunk(int source, int target, std::uint64_t offset, std::uint64_t length);
    // Bytes free for us in the folder, or in its nearest existing parent.
    virtual std::uint64_t FreeSpace(const std::filesystem::path& folder);
};

// The operations as the system does them.
FileOperations& SystemFileOperations();

} // namespace platform
