/*
 * Sets every entry's starting state and marks as Left those the destination's disk cannot hold:
 * names differing only in case, names with refused characters, and symlinks where there are none.
 * Case collisions are settled first, over the whole plan; one pass in plan order then applies the
 * other limits and carries Left down into folders. Hard links the disk lacks become ordinary files
 * instead.
 */
#include "copy/destination_limits.h"

#include "copy/name_folding.h"

#include <algorithm>
#include <functional>
#include <string>

namespace platform {
namespace {

const char* const kCaseCollision =
    "outro arquivo com o mesmo nome, diferente só em maiúsculas/minúsculas, já existe neste disco";

// Marks as collisions the names that fold to a name already taken in their folder; the first in
// byte order keeps it, so the same data gives the same backup every time.
void MarkCaseCollisions(CopyJob& job, bool unicode) {
    // The hash stands in for the folded name, so a large plan does not hold a second string per
    // entry. Names that fold alike have equal hashes, so none is missed.
    struct Key {
        std::uint32_t parent;
        std::uint64_t folded_hash;
        std::uint32_t index;
    };
    const CopyPlan& plan = job.plan;
    std::vector<Key> keys;
    keys.reserve(plan.entries.size());
    for (std::uint32_t i = 1; i < plan.entries.size(); ++i)
        keys.push_back({plan.entries[i].parent,
                        std::hash<std::string>()(FoldCase(plan.Name(plan.entries[i]), unicode)), i});
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.parent != b.parent || a.folded_hash != b.folded_hash)
            return a.parent != b.parent ? a.parent < b.parent : a.folded_hash < b.folded_hash;
        // Byte order decides who keeps the name: of "A.txt" and "a.txt", the first stays (0x41
        // before 0x61) and the second is left out.
        return plan.Name(plan.entries[a.index]) < plan.Name(plan.entries[b.index]);
    });
    for (std::size_t first = 0; first < keys.size();) {
        std::size_t end = first + 1;
        while (end < keys.size() && keys[end].parent == keys[first].parent &&
               keys[end].folded_hash == keys[first].folded_hash)
            ++end;
        // Names of one hash group collide only if they really fold alike.
        std::vector<std::string> taken;
        for (std::size_t k = first; k < end; ++k) {
            std::string folded = FoldCase(plan.Name(plan.entries[keys[k].index]), unicode);
            if (std::find(taken.begin(), taken.end(), folded) != taken.end()) {
                job.states[keys[k].index] = EntryState::Left;
                job.failures.Leave(plan.Relative(keys[k].index), kCaseCollision);
            } else {
                taken.push_back(std::move(folded));
            }
        }
        first = end;
    }
}

// Why the disk cannot hold this name, or nothing.
std::string RefusedName(std::string_view name, const std::string& refused) {
    // In the refused set, the character 0x01 stands for all control characters. Bytes from 0x80
    // up, parts of non-ASCII characters, are not checked.
    for (const char character : name) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x20 && refused.find('\x01') != std::string::npos)
            return "o disco de destino não aceita caracteres de controle em nomes";
        if (byte >= 0x20 && byte < 0x80 && refused.find(character) != std::string::npos)
            return std::string("o disco de destino não aceita o caractere «") + character + "» em nomes";
    }
    return {};
}

} // namespace

void ApplyDestinationLimits(CopyJob& job) {
    CopyPlan& plan = job.plan;
    job.states.assign(plan.entries.size(), EntryState::Pending);
    // The folder itself is never left out, so its direct children always pass the parent check
    // below.
    job.states[0] = EntryState::Made;
    if (job.traits.folds_case != DestinationTraits::CaseFolding::None)
        MarkCaseCollisions(job, job.traits.folds_case == DestinationTraits::CaseFolding::Unicode);
    // Parents come before what they hold, so one pass reaches any depth. If a folder is refused,
    // its whole content becomes Left with an empty reason, and only the folder is listed.
    for (std::uint32_t i = 1; i < plan.entries.size(); ++i) {
        PlanEntry& entry = plan.entries[i];
        std::string reason;
        if (job.states[i] == EntryState::Left || job.states[entry.parent] == EntryState::Left) {
            job.states[i] = EntryState::Left; // a collision, listed, or inside a folder left out
        } else if (reason = RefusedName(plan.Name(entry), job.traits.refused_characters); !reason.empty()) {
            job.states[i] = EntryState::Left;
        } else if (entry.kind == PlanEntry::Kind::Symlink && !job.traits.symlinks) {
            reason = "o disco de destino não guarda atalhos";
            job.states[i] = EntryState::Left;
        } else if (entry.kind == PlanEntry::Kind::HardLink && !job.traits.hard_links) {
            entry.kind = PlanEntry::Kind::File;
            // Until now extra held the index of the first name; a File keeps its disk space there,
            // which Sparse() compares with size. The bytes are now copied once more, so the total
            // grows: a 10 MiB file with two further names adds 20 MiB.
            entry.extra = plan.entries[entry.extra].extra;
            job.progress.bytes_total += entry.size;
        }
        if (!reason.empty())
            job.failures.Leave(plan.Relative(i), reason);
        // Counted as done at once, or the progress figures would never reach their totals.
        if (job.states[i] == EntryState::Left)
            job.CreditWhole(entry);
    }
}

} // namespace platform
