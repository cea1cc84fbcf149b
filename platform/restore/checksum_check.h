#pragma once

#include "copy/copy_job.h"
#include "store/sha256.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// A backup's checksum list, against which a restore checks each file it copies out of the backup:
// what differs, what the list does not hold, and what it holds that never came. Shared by the
// copy's threads.
class ChecksumCheck : public FileCheck {
public:
    // `listed`: each file's path relative to the backup → its checksum in hexadecimal.
    template <typename Listed> explicit ChecksumCheck(const Listed& listed) {
        for (const auto& [relative, hex] : listed) {
            Expected& expected = expected_[relative];
            expected.valid = ParseHex(hex, expected.checksum);
        }
    }

    // A file copied with these bytes.
    void Check(const std::string& relative, const Checksum& checksum) override;

    // Files whose bytes differ from the list's, and files the list does not hold, sorted.
    std::vector<std::string> Changed() const;
    std::vector<std::string> Unlisted() const;
    // Listed files never checked for which `wanted` holds, sorted.
    template <typename Wanted> std::vector<std::string> Unchecked(Wanted wanted) const {
        std::vector<std::string> missing;
        const std::lock_guard lock(lock_);
        for (const auto& [relative, expected] : expected_)
            if (!expected.checked && wanted(relative))
                missing.push_back(relative);
        return Sorted(std::move(missing));
    }

private:
    struct Expected {
        Checksum checksum{};
        bool valid = false;
        bool checked = false;
    };
    static std::vector<std::string> Sorted(std::vector<std::string> names);

    mutable std::mutex lock_;
    std::unordered_map<std::string, Expected> expected_;
    std::vector<std::string> changed_;
    std::vector<std::string> unlisted_;
};

} // namespace platform
