/*
 * Holds what a restore copies against the expected entries: Check and CheckLink look a path up
 * through Met, which itself files the path as unlisted or as of the wrong kind, and the readers
 * return sorted copies. One mutex covers the map and both lists.
 */
#include "restore/checksum_check.h"

#include <algorithm>

namespace platform {

// Call with lock_ held. Null means the path is already reported, so the caller must not add it
// again.
ChecksumCheck::Expected* ChecksumCheck::Met(const std::string& relative, bool link) {
    const auto found = expected_.find(relative);
    if (found == expected_.end()) {
        unlisted_.push_back(relative);
        return nullptr;
    }
    // Set before the kind is compared, so a path told as changed is not told as missing too.
    found->second.checked = true;
    if (found->second.link != link) { // a file where a link was, or the other way round
        changed_.push_back(relative);
        return nullptr;
    }
    return &found->second;
}

void ChecksumCheck::Check(const std::string& relative, const Checksum& checksum) {
    const std::lock_guard lock(lock_);
    // An entry whose hexadecimal did not parse matches no bytes: the file counts as changed.
    if (const Expected* expected = Met(relative, false);
        expected != nullptr && (!expected->valid || expected->checksum != checksum))
        changed_.push_back(relative);
}

void ChecksumCheck::CheckLink(const std::string& relative, const std::string& target) {
    const std::lock_guard lock(lock_);
    if (const Expected* expected = Met(relative, true); expected != nullptr && expected->target != target)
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
