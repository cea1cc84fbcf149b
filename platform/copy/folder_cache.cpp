/*
 * Keeps one folder open, opening another only when the index asked for changes.
 */
#include "copy/folder_cache.h"

#include "posix/open_below.h"

namespace platform {

int FolderCache::Get(std::uint32_t folder) {
    if (folder != index_ || !folder_) {
        index_ = PlanEntry::kNoParent;
        folder_ = OpenFolderBelow(root_, plan_.Relative(folder));
        index_ = folder;
    }
    // Still owned here: asking for another folder replaces it.
    return folder_.get();
}

} // namespace platform
