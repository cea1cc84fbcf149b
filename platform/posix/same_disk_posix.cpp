#include "posix/same_disk.h"

#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {
namespace {

std::optional<dev_t> DeviceOf(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::path place = std::filesystem::absolute(folder, error).lexically_normal();
    if (error)
        return std::nullopt;
    for (;;) {
        struct stat info {};
        if (::stat(place.c_str(), &info) == 0)
            return info.st_dev;
        if (place == place.parent_path())
            return std::nullopt;
        place = place.parent_path();
    }
}

// The physical disks below a block device's node in /sys, by name: a partition lies on its disk,
// a volume made of others (LVM, RAID, encryption) on all of theirs.
void CollectDisks(const std::filesystem::path& node, std::set<std::string>& disks, int depth = 0) {
    std::error_code error;
    std::filesystem::path device = std::filesystem::canonical(node, error);
    if (error || depth > 8)
        return;
    if (std::filesystem::exists(device / "partition", error))
        device = device.parent_path();
    bool made_of_others = false;
    for (const auto& part : std::filesystem::directory_iterator(device / "slaves", error)) {
        made_of_others = true;
        CollectDisks(part.path(), disks, depth + 1);
    }
    if (!made_of_others)
        disks.insert(device.filename().string());
}

std::set<std::string> DisksOf(dev_t device) {
    std::set<std::string> disks;
    CollectDisks("/sys/dev/block/" + std::to_string(major(device)) + ':' + std::to_string(minor(device)),
                 disks);
    return disks;
}

} // namespace

bool OnSameDisk(const std::filesystem::path& one, const std::filesystem::path& other) {
    const auto first = DeviceOf(one);
    const auto second = DeviceOf(other);
    if (!first || !second)
        return false;
    if (*first == *second)
        return true;
    // Filesystems without a block device of their own (network, memory, overlays) match only
    // themselves.
    const std::set<std::string> first_disks = DisksOf(*first);
    for (const std::string& disk : DisksOf(*second))
        if (first_disks.count(disk) != 0)
            return true;
    return false;
}

bool IsMountPoint(const std::filesystem::path& folder) {
    struct stat self {
    }, above{};
    return ::stat(folder.c_str(), &self) == 0 && S_ISDIR(self.st_mode) &&
           ::stat((folder / "..").c_str(), &above) == 0 && self.st_dev != above.st_dev;
}

} // namespace platform
