#pragma once

#include "copy/copy_plan.h"
#include "posix/unique_fd.h"

#include <cstdint>

namespace platform {

// The folder of the last entry looked at, kept open while the next entries are in it too: the
// plan lists a folder's entries together.
class FolderCache {
public:
    FolderCache(int root, const CopyPlan& plan) : root_(root), plan_(plan) {}

    // The open folder of this index of the plan. Throws std::system_error.
    int Get(std::uint32_t folder);

private:
    int root_;
    const CopyPlan& plan_;
    std::uint32_t index_ = PlanEntry::kNoParent;
    UniqueFd folder_;
};

} // namespace platform
