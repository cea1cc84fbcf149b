#pragma once

#include "posix/unique_fd.h"

#include <chrono>
#include <filesystem>

namespace platform {

// Notices of what changes in one folder (a file made, written or put in place), from the system
// (inotify): a window follows a run of another process without reading its files over and over.
class FolderWatch {
public:
    // Throws std::system_error.
    explicit FolderWatch(const std::filesystem::path& folder);

    // Waits until something in the folder changes, or `at_most` passed; returns whether it
    // changed. Throws std::system_error.
    bool WaitForChange(std::chrono::milliseconds at_most);

private:
    UniqueFd notices_;
};

} // namespace platform
