/*
 * Matches each file's checksum with the list under one mutex.
 */
#include "restore/checksum_check.h"

#include <algorithm>

namespace platform {

void ChecksumCheck::Check(const std::string& relative, const Checksum& checksum) {
    const std::lock_guard lock(lock_);
    const auto found = expected_.find(relative);
    if (found == expected_.end()) {
        unlisted_.push_back(relative);
        return;
    }
    // Marked even when the bytes differ, so a changed file is not also reported by Unchecked.
    found->second.checked = true;
    // A listed checksum that could not be parsed matches nothing, so its file counts as changed.
    if (!found->second.valid || found->second.checksum != checksum)
        changed_.push_back(relative);
}

std::vector<std::string> ChecksumCheck::Changed() const {
    const std::lock_guard lock(lock_);
    return Sorted(changed_);
}

std::vector<std::string> ChecksumCheck::Unlisted() const {
    const std::lock_guard lock(lock_);
    return Sorted(unlisted_);
}

std::vector<std::string> ChecksumCheck::Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace platform
