#pragma once

#include "posix/unique_fd.h"

#include <dirent.h>
#include <string_view>

namespace platform {

// Opens the folder at `relative` ("/" between names; empty for the folder itself) below the open
// folder `root`, following no link on the way, however long the path: the system's limit on a
// path's length applies to each piece opened, not to the whole. Throws std::system_error.
UniqueFd OpenFolderBelow(int root, std::string_view relative);

// The names in an open folder, read from the start with a position of their own ("." and ".."
// left out). Throws std::system_error.
class FolderListing {
public:
    explicit FolderListing(int folder);
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // The next name, or nullptr at the end. Throws std::system_error when the folder cannot be
    // read on.
    const char* Next();

private:
    DIR* listing_;
};

} // namespace platform
