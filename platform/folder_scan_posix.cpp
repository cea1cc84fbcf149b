#include "folder_scan.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string Quoted(const std::filesystem::path& path) { return "«" + path.string() + "»"; }

PlanEntry::Kind KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return PlanEntry::Kind::Directory;
    if (S_ISREG(mode))
        return PlanEntry::Kind::File;
    if (S_ISLNK(mode))
        return PlanEntry::Kind::Symlink;
    return PlanEntry::Kind::Special;
}

std::string SpecialReason(mode_t mode) {
    if (S_ISSOCK(mode))
        return "é um socket, que não se copia";
    if (S_ISFIFO(mode))
        return "é um pipe, que não se copia";
    return "é um dispositivo, que não se copia";
}

PlanEntry EntryOf(const std::filesystem::path& relative, const struct stat& info) {
    PlanEntry entry;
    entry.relative = relative;
    entry.kind = KindOf(info.st_mode);
    entry.mode = info.st_mode & 07777;
    entry.accessed = info.st_atim;
    entry.modified = info.st_mtim;
    if (entry.kind == PlanEntry::Kind::File) {
        entry.size = static_cast<std::uint64_t>(info.st_size);
        entry.allocated = static_cast<std::uint64_t>(info.st_blocks) * 512;
    }
    return entry;
}

class Scanner {
public:
    Scanner(const std::filesystem::path& source, const AskAboutFolder& ask, CopyProgress& progress,
            const std::atomic<bool>& cancel)
        : source_(source), ask_(ask), progress_(progress), cancel_(cancel) {}

    CopyPlan Run() {
        struct stat info {};
        if (::stat(source_.c_str(), &info) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                throw CopyError("A pasta de origem " + Quoted(source_) + " não existe.");
            throw CopyError("A pasta de origem " + Quoted(source_) +
                            " não pode ser lida: " + std::strerror(errno));
        }
        if (!S_ISDIR(info.st_mode))
            throw CopyError(Quoted(source_) + " não é uma pasta.");
        plan_.root = EntryOf({}, info);
        DIR* listing = ::opendir(source_.c_str());
        if (listing == nullptr)
            throw CopyError("A pasta de origem " + Quoted(source_) +
                            " não pode ser lida: " + std::strerror(errno));
        ::closedir(listing);

        std::vector<std::filesystem::path> pending{std::filesystem::path()};
        while (!pending.empty() && !cancel_) {
            const std::filesystem::path folder = std::move(pending.back());
            pending.pop_back();
            ReadFolder(folder, pending);
        }
        return std::move(plan_);
    }

private:
    void ReadFolder(const std::filesystem::path& relative, std::vector<std::filesystem::path>& pending) {
        const std::filesystem::path full = source_ / relative;
        DIR* listing = nullptr;
        for (;;) {
            listing = ::opendir(full.c_str());
            if (listing != nullptr)
                break;
            const std::string reason = std::strerror(errno);
            switch (ask_(full, reason)) {
            case FileErrorAnswer::Retry:
                continue;
            case FileErrorAnswer::Skip:
                plan_.skipped.push_back({relative, reason});
                return;
            case FileErrorAnswer::Cancel:
                return;
            }
        }
        const int folder = ::dirfd(listing);
        std::vector<std::filesystem::path> subfolders;
        while (const dirent* item = ::readdir(listing)) {
            if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0)
                continue;
            struct stat info {};
            if (::fstatat(folder, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since it was listed
            PlanEntry entry = EntryOf(relative / item->d_name, info);
            switch (entry.kind) {
            case PlanEntry::Kind::Directory:
                subfolders.push_back(entry.relative);
                plan_.required_space += 4096;
                break;
            case PlanEntry::Kind::File:
                plan_.required_space += std::min(entry.size, entry.allocated);
                progress_.files_total += 1;
                progress_.bytes_total += entry.size;
                break;
            case PlanEntry::Kind::Symlink:
                entry.link_target = ReadLink(folder, item->d_name, info.st_size);
                progress_.files_total += 1;
                break;
            case PlanEntry::Kind::Special:
                plan_.not_copied.push_back({entry.relative, SpecialReason(info.st_mode)});
                continue;
            }
            plan_.entries.push_back(std::move(entry));
        }
        ::closedir(listing);
        // Depth first, in listing order: every folder is planned before what it holds.
        pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
    }

    static std::string ReadLink(int folder, const char* name, off_t size_hint) {
        std::string target(static_cast<std::size_t>(size_hint > 0 ? size_hint : 256), '\0');
        for (;;) {
            const ssize_t length = ::readlinkat(folder, name, target.data(), target.size());
            if (length < 0)
                return {};
            if (static_cast<std::size_t>(length) < target.size()) {
                target.resize(static_cast<std::size_t>(length));
                return target;
            }
            target.resize(target.size() * 2);
        }
    }

    std::filesystem::path source_;
    const AskAboutFolder& ask_;
    CopyProgress& progress_;
    const std::atomic<bool>& cancel_;
    CopyPlan plan_;
};

} // namespace

CopyPlan ScanFolder(const std::filesystem::path& source, const AskAboutFolder& ask, CopyProgress& progress,
                    const std::atomic<bool>& cancel) {
    return Scanner(source, ask, progress, cancel).Run();
}

} // namespace platform
