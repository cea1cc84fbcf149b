#pragma once

#include "posix/unique_fd.h"

#include <dirent.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// Opens the folder at `relative` ("/" between names; empty for the folder itself) below the open
// folder `root`, following no link on the way, however long the path: the system's limit on a
// path's length applies to each piece opened, not to the whole. Throws std::system_error.
UniqueFd OpenFolderBelow(int root, std::string_view relative);

// Opens a folder by a path the operator gave, following the links in it as the operator's own
// path does. Throws std::system_error.
UniqueFd OpenNamedFolder(const std::filesystem::path& folder);

// Opens the entry `name` of the open folder as a regular file, with these flags added to reading
// or writing: never through a link, never blocking on a pipe. A link, pipe or anything but a
// regular file there fails with kNotRegularFile. Throws std::system_error.
UniqueFd OpenRegularFile(int folder, const std::string& name, int flags, mode_t mode = 0);

// The names in an open folder, read from the start with a position of their own ("." and ".."
// left out). Throws std::system_error.
class FolderListing {
public:
    explicit FolderListing(int folder);
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // The next name, or nullptr at the end; with `type`, what the folder says the entry is (a
    // DT_ value; DT_UNKNOWN where the filesystem does not say). Throws std::system_error when the
    // folder cannot be read on.
    const char* Next(unsigned char* type = nullptr);
    // The listed folder, for calls on its entries.
    int Folder() const;

private:
    DIR* listing_;
};

} // namespace platform
