/*
 * Compares the space the pending entries need with what the destination has free, and words the
 * errors for a disk too small or full. CheckSpace takes the free figures from the job's file
 * operations, gets the need from RequiredSpace, and throws when it is larger. DiskFullMessage
 * stands apart and asks the filesystem itself.
 */
#include "copy/space_check.h"

#include "posix/byte_size.h"
#include "posix/quoted.h"
#include "posix/system_reason.h"

#include <algorithm>
#include <sys/statvfs.h>

namespace platform {
namespace {

// With blocks of 4096, 5000 bytes become 8192, 4096 stay 4096 and 0 stays 0. The block must not be
// zero.
std::uint64_t RoundUp(std::uint64_t bytes, std::uint64_t block) {
    return (bytes + block - 1) / block * block;
}

// Staging folders of other days' copies that did not complete, beside this one.
std::string OtherIncompleteCopies(const std::filesystem::path& staging) {
    std::vector<std::string> found;
    std::error_code error;
    // An error while listing ends the loop quietly: the list only adds detail to a message and
    // must not replace the shortage being reported.
    for (std::filesystem::directory_iterator item(staging.parent_path(), error), end; !error && item != end;
         item.increment(error)) {
        const auto name = item->path().filename();
        if (name != staging.filename() && name.string().ends_with(".incompleto"))
            found.push_back(Quoted(item->path()));
    }
    std::sort(found.begin(), found.end());
    std::string list;
    for (const auto& folder : found)
        list += (list.empty() ? "" : ", ") + folder;
    return list;
}

} // namespace

std::uint64_t RequiredSpace(const CopyJob& job, std::uint64_t block_size) {
    // A disk reporting a block size of 0 would otherwise make RoundUp divide by zero.
    const std::uint64_t block = std::max<std::uint64_t>(block_size, 1);
    std::uint64_t required = 0;
    // Entry 0 is the data folder itself, whose staging folder is not counted.
    for (std::uint32_t i = 1; i < job.plan.entries.size(); ++i) {
        if (job.states[i] != EntryState::Pending)
            continue;
        const PlanEntry& entry = job.plan.entries[i];
        switch (entry.kind) {
        case PlanEntry::Kind::Directory:
        case PlanEntry::Kind::Symlink:
            required += block;
            break;
        case PlanEntry::Kind::File:
            required += RoundUp(entry.Sparse() ? entry.extra : entry.size, block);
            break;
        // A further name for a file already counted adds no data.
        case PlanEntry::Kind::HardLink:
            break;
        }
    }
    return required;
}

void CheckSpace(CopyJob& job, bool earlier_staging_removed) {
    const auto folder = job.staging.parent_path();
    DiskSpace space;
    try {
        space = job.files.FreeSpace(job.staging);
    } catch (const std::system_error& error) {
        throw BackupError("Não foi possível saber o espaço livre em " + Quoted(folder) + ": " +
                          SystemReason(error) + ".");
    }
    if (!space.known)
        return;
    const std::uint64_t required = RequiredSpace(job, space.block_size);
    // An exact fit passes. Beyond this point required is the larger, so the unsigned subtraction
    // for the shortfall cannot wrap.
    if (required <= space.available)
        return;
    std::string message = "Não há espaço suficiente em " + Quoted(folder) + ": a cópia precisa de " +
                          FormatBytes(required) + " e há " + FormatBytes(space.available) + " livres.";
    if (earlier_staging_removed)
        message += " A cópia incompleta anterior " + Quoted(job.staging) + " já foi apagada.";
    if (const std::string others = OtherIncompleteCopies(job.staging); !others.empty())
        message +=
            " Cópias incompletas de outros dias ocupam espaço nesta pasta e podem ser apagadas: " + others +
            ".";
    throw SpaceShortage(message, required - space.available);
}

std::string DiskFullMessage(const std::filesystem::path& folder) {
    struct statvfs info {};
    // Some filesystems report no inode total at all, so zero free inodes means exhaustion only
    // when f_files is above zero. If the call fails, the general message is used.
    if (::statvfs(folder.c_str(), &info) == 0 && info.f_files > 0 && info.f_favail == 0)
        return "O disco de destino não tem espaço para mais arquivos: ainda há bytes livres, mas acabaram as "
               "entradas para arquivos novos. Apague backups antigos ou use um disco com mais espaço.";
    return "O disco de destino ficou cheio.";
}

} // namespace platform
