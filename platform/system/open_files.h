#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// A process that holds a file open.
struct ProcessUsing {
    pid_t pid = 0;
    std::string name; // its command's name, as the system keeps it
};

// The processes, this one included, that hold open `folder` (its real path) or a file inside it,
// or work in it (their current folder is there), as /proc tells, by process number. Processes
// this account may not look into are not among them: the program's own instances are seen through
// FolderUse instead.
std::vector<ProcessUsing> ProcessesUsing(const std::filesystem::path& folder);

} // namespace platform
