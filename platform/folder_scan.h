#pragma once

#include "copy_types.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

struct PlanEntry {
    enum class Kind { Directory, File, Symlink, Special };

    std::filesystem::path relative; // below the source; empty for the source itself
    Kind kind = Kind::Directory;
    std::uint64_t size = 0;      // of a file
    std::uint64_t allocated = 0; // disk space a file takes: less than its size when it has holes
    mode_t mode = 0;
    timespec accessed{};
    timespec modified{};
    std::string link_target;

    bool Sparse() const { return kind == Kind::File && allocated < size; }
};

// Everything below a folder, parents before their contents.
struct CopyPlan {
    PlanEntry root;
    std::vector<PlanEntry> entries;
    std::vector<NotCopied> skipped;    // folders the operator chose to leave out while scanning
    std::vector<NotCopied> not_copied; // sockets, pipes and devices
    std::uint64_t required_space = 0;
};

using AskAboutFolder = std::function<FileErrorAnswer(const std::filesystem::path&, const std::string&)>;

// Walks the source without following links. A folder that cannot be read is asked about; the
// source itself must be a readable folder (following a link to it), or CopyError says why.
// Adds files and bytes to the progress as it finds them; stops early once `cancel` is set.
CopyPlan ScanFolder(const std::filesystem::path& source, const AskAboutFolder& ask, CopyProgress& progress,
                    const std::atomic<bool>& cancel);

} // namespace platform
