/*
 * Stores the names of a plan and splits its entries into runs for the copy's threads. Paths are
 * rebuilt by climbing from parent to parent. Both run lists end with a mark past the last entry,
 * so a run goes from its own start up to the next one.
 */
#include "copy/copy_plan.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace platform {

std::uint64_t NamePool::Add(std::string_view text) {
    if (text.size() > kBlock)
        throw std::length_error("nome longo demais");
    // A name never spans two blocks, so Get can return it as one view: with 6 bytes left, a
    // 10-byte name opens a new block and the 6 stay unused.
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

std::vector<std::uint32_t> CopyPlan::Runs(std::size_t entries_per_run, std::uint64_t bytes_per_run) const {
    std::vector<std::uint32_t> starts;
    const auto count = static_cast<std::uint32_t>(entries.size());
    std::size_t in_run = 0;
    std::uint64_t bytes = 0;
    for (std::uint32_t index = 1; index < count; ++index) {
        if (in_run == 0)
            starts.push_back(index);
        ++in_run;
        if (entries[index].kind == PlanEntry::Kind::File)
            bytes += entries[index].size;
        // With 3 entries and 100 bytes per run, files of 10, 100, 5, 5 and 5 bytes give 1, 3, 6.
        if (in_run == entries_per_run || bytes >= bytes_per_run) {
            in_run = 0;
            bytes = 0;
        }
    }
    // With nothing below the folder the list is just 1, which makes no run.
    starts.push_back(std::max<std::uint32_t>(count, 1));
    return starts;
}

std::vector<std::uint32_t> CopyPlan::FolderRuns() const {
    std::vector<std::uint32_t> starts;
    const auto count = static_cast<std::uint32_t>(entries.size());
    // Entries with parents 0, 0, 1, 1, 0 give 1, 3, 5, 6.
    for (std::uint32_t index = 1; index < count; ++index)
        if (index == 1 || entries[index].parent != entries[index - 1].parent)
            starts.push_back(index);
    starts.push_back(std::max<std::uint32_t>(count, 1));
    return starts;
}

} // namespace platform
