#pragma once

#include "copy/copy_job.h"
#include "store/sha256.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// A backup's checksum list and the links its records hold, against which a restore checks each
// file and link it copies out of the backup: what differs (bytes, a link's target), what they do
// not hold, and what they hold that never came. Shared by the copy's threads.
class ChecksumCheck : public FileCheck {
public:
    // `listed`: each file's path relative to the backup → its checksum in hexadecimal.
    template <typename Listed> explicit ChecksumCheck(const Listed& listed) {
        for (const auto& [relative, hex] : listed) {
            Expected& expected = expected_[relative];
            expected.valid = ParseHex(hex, expected.checksum);
        }
    }

    // The links the backup's records hold: each one's path relative to the backup → its target.
    template <typename Links> void ExpectLinks(const Links& links) {
        for (const auto& [relative, target] : links) {
            Expected& expected = expected_[relative];
            expected.link = true;
            expected.target = target;
        }
    }

    // A file copied with these bytes.
    void Check(const std::string& relative, const Checksum& checksum) override;
    // A link made with this target.
    void CheckLink(const std::string& relative, const std::string& target);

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
        bool link = false;
        std::string target;
    };
    // The entry the list holds as `relative` is met as a file (`link` false) or a link.
    Expected* Met(const std::string& relative, bool link);
    static std::vector<std::string> Sorted(std::vector<std::string> names);

    mutable std::mutex lock_;
    std::unordered_map<std::string, Expected> expected_;
    std::vector<std::string> changed_;
    std::vector<std::string> unlisted_;
};

} // namespace platform
