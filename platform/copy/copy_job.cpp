/*
 * Counts what a copy made from the final state of each plan entry, leaving out folders and the
 * entries still pending or left out.
 */
#include "copy/copy_job.h"

namespace platform {

CopyTotals CountMade(const CopyJob& job) {
    CopyTotals totals;
    if (job.states.size() != job.plan.entries.size())
        return totals; // stopped before anything was made
    for (std::uint32_t i = 1; i < job.plan.entries.size(); ++i) {
        const PlanEntry& entry = job.plan.entries[i];
        if (entry.kind == PlanEntry::Kind::Directory)
            continue;
        // A hard link also carries its file's size, so counting it would add the same bytes twice.
        const std::uint64_t bytes = entry.kind == PlanEntry::Kind::File ? entry.size : 0;
        if (job.states[i] == EntryState::Made) {
            totals.files_copied += 1;
            totals.bytes_copied += bytes;
        } else if (job.states[i] == EntryState::Linked) {
            totals.files_linked += 1;
            totals.bytes_linked += bytes;
        }
    }
    return totals;
}

} // namespace platform
