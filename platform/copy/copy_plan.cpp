#include "copy/copy_plan.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace platform {

std::uint64_t NamePool::Add(std::string_view text) {
    if (text.size() > kBlock)
        throw std::length_error("nome longo demais");
    if (kBlock - used_ < text.size()) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
        used_ = 0;
    }
    std::memcpy(blocks_.back().get() + used_, text.data(), text.size());
    const std::uint64_t offset = (blocks_.size() - 1) * kBlock + used_;
    used_ += text.size();
    return offset;
}

std::string CopyPlan::Relative(std::uint32_t index) const {
    std::vector<std::string_view> parts;
    for (; index != 0 && index != PlanEntry::kNoParent; index = entries[index].parent)
        parts.push_back(Name(entries[index]));
    std::string path;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (!path.empty())
            path += '/';
        path += *part;
    }
    return path;
}

} // namespace platform
