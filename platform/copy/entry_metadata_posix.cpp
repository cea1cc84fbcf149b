/*
 * Sets owner, mode and times, in that order, on an entry already made, through its open
 * descriptor. An owner or special bits the destination refuses are noted in the job's failures and
 * the rest still goes on; other errors go to FailSystem.
 */
#include "copy/copy_job.h"
#include "posix/system_reason.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace platform {
namespace {

constexpr mode_t kSpecialBits = S_ISUID | S_ISGID | S_ISVTX;

// Entry 0 is the data folder itself, so a phrase stands in for its relative path.
std::string Named(const CopyJob& job, std::uint32_t index) {
    return index == 0 ? "(a própria pasta de dados)" : job.plan.Relative(index);
}

} // namespace

void ApplyMetadata(CopyJob& job, std::uint32_t index, int made, const Metadata& found) {
    Metadata metadata = found;
    // The times still come from `found`.
    if (job.modes_from_plan) {
        const PlanEntry& entry = job.plan.entries[index];
        metadata.mode = entry.mode;
        metadata.owner = entry.owner;
        metadata.group = entry.group;
    }
    if (job.reserved)
        metadata.mode &= ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
    // The owner first: giving a file away clears its special bits. What was made is ours already.
    const bool ours = metadata.owner == job.made_owner && metadata.group == job.made_group;
    if (job.traits.owners && !ours && ::fchown(made, metadata.owner, metadata.group) != 0) {
        if (errno != EPERM && errno != EINVAL)
            FailSystem();
        job.failures.Note(Named(job, index), "o dono não foi mantido: o disco de destino não o aceita");
    }
    // Drops the file type bits: 0100644 becomes 0644.
    mode_t mode = metadata.mode & 07777;
    const bool special = (mode & kSpecialBits) != 0;
    bool kept = job.traits.special_bits || !special;
    if (kept && ::fchmod(made, mode) != 0) {
        // Without special bits there is nothing left to drop, so even EPERM is a failure.
        if (errno != EPERM || !special)
            FailSystem();
        kept = false;
    }
    // Second try with the plain permissions alone: 04755 becomes 0755.
    if (!kept) {
        if (::fchmod(made, mode & ~kSpecialBits) != 0)
            FailSystem();
        job.failures.Note(Named(job, index),
                          "as permissões especiais (setuid, setgid, sticky) não foram mantidas: o disco de "
                          "destino não as aceita");
    }
    // futimens takes the access time first.
    const timespec times[2] = {metadata.accessed, metadata.modified};
    if (::futimens(made, times) != 0)
        FailSystem();
}

} // namespace platform
