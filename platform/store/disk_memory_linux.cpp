#include "posix/file_writing.h"
#include "posix/open_below.h"
#include "store/disk_memory.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <pwd.h>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// The mount tables write a space, a tab, a line end and a backslash in octal ("\040").
std::string Unescaped(const std::string& field) {
    const auto octal = [&](std::size_t at) {
        return at < field.size() && field[at] >= '0' && field[at] <= '7';
    };
    std::string plain;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            plain += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                       (field[i + 3] - '0'));
            i += 3;
        } else {
            plain += field[i];
        }
    }
    return plain;
}

std::string Escaped(const std::string& path) {
    std::string escaped;
    for (const char character : path) {
        if (character == ' ' || character == '\t' || character == '\n' || character == '\\') {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(character));
            escaped += octal;
        } else {
            escaped += character;
        }
    }
    return escaped;
}

// What is mounted now: the fifth field of each line of the process's mount table.
std::set<std::filesystem::path> Mounted() {
    std::set<std::filesystem::path> points;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, point;
        if (fields >> id >> parent >> numbers >> root >> point)
            points.insert(Unescaped(point));
    }
    return points;
}

// The mount points /etc/fstab lists for disks (not the root, swap or the kernel's own).
std::vector<std::filesystem::path> ListedPoints(const std::filesystem::path& fstab) {
    static const std::set<std::string> kernel = {"swap",     "proc",   "sysfs",   "devpts",     "tmpfs",
                                                 "devtmpfs", "cgroup", "cgroup2", "securityfs", "debugfs"};
    std::vector<std::filesystem::path> points;
    std::ifstream table(fstab);
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string device, point, type;
        if (!(fields >> device >> point >> type) || device.starts_with('#') || kernel.count(type) != 0)
            continue;
        const std::filesystem::path plain = Unescaped(point);
        if (plain.is_absolute() && plain != "/")
            points.push_back(plain.lexically_normal());
    }
    return points;
}

// Whether `inner` is `outer` or lies below it, name by name.
bool Within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    auto part = inner.begin();
    for (const auto& piece : outer) {
        if (piece.empty())
            continue;
        if (part == inner.end() || *part != piece)
            return false;
        ++part;
    }
    return true;
}

// The destination as the system finds it: links that exist resolved, what is missing kept as named.
std::filesystem::path Resolved(const std::filesystem::path& destination) {
    std::error_code error;
    std::filesystem::path whole = std::filesystem::weakly_canonical(destination, error);
    if (error)
        whole = std::filesystem::absolute(destination, error);
    std::filesystem::path normal = whole.lexically_normal();
    // A separator at the end names the same folder.
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
        normal = normal.parent_path();
    return normal;
}

// The remembered destinations and the mount points of their disks.
std::map<std::filesystem::path, std::filesystem::path> Remembered(const std::filesystem::path& memory) {
    std::map<std::filesystem::path, std::filesystem::path> disks;
    std::ifstream file(memory);
    for (std::string line; std::getline(file, line);) {
        std::istringstream fields(line);
        std::string destination, point;
        if (fields >> destination >> point)
            disks[Unescaped(destination)] = Unescaped(point);
    }
    return disks;
}

} // namespace

std::filesystem::path DiskMemory::ThisAccountsMemory() {
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    // systemd may list several state folders: the first is the service's own.
    std::string folder = variable("STATE_DIRECTORY");
    folder = folder.substr(0, folder.find(':'));
    if (folder.empty())
        folder = variable("XDG_STATE_HOME");
    if (folder.empty()) {
        std::string home = variable("HOME");
        if (const passwd* account = ::getpwuid(::getuid()); home.empty() && account != nullptr)
            home = account->pw_dir;
        folder = home + "/.local/state";
    }
    return std::filesystem::path(folder) / "gerenciador-backup" / "discos";
}

DiskMemory::DiskMemory(std::filesystem::path memory, std::filesystem::path fstab)
    : memory_(std::move(memory)), fstab_(std::move(fstab)) {}

std::optional<std::filesystem::path> DiskMemory::AbsentDisk(const std::filesystem::path& destination) const {
    const std::filesystem::path place = Resolved(destination);
    const std::set<std::filesystem::path> mounted = Mounted();
    const auto remembered = Remembered(memory_);
    if (const auto found = remembered.find(place);
        found != remembered.end() && mounted.count(found->second) == 0)
        return found->second;
    std::optional<std::filesystem::path> absent;
    for (const std::filesystem::path& point : ListedPoints(fstab_))
        if (Within(place, point) && mounted.count(point) == 0 &&
            (!absent || point.native().size() > absent->native().size()))
            absent = point;
    return absent;
}

void DiskMemory::Remember(const std::filesystem::path& destination) const {
    const std::filesystem::path place = Resolved(destination);
    const std::set<std::filesystem::path> mounted = Mounted();
    std::filesystem::path disk = "/";
    for (const std::filesystem::path& point : mounted)
        if (Within(place, point) && point.native().size() > disk.native().size())
            disk = point;
    const auto remembered = Remembered(memory_);
    std::map<std::filesystem::path, std::filesystem::path> kept;
    for (const auto& [folder, point] : remembered) {
        // A destination gone from a disk that is there was removed: it is forgotten. One whose
        // disk is absent is what the memory is for.
        std::error_code error;
        if (folder != place && (mounted.count(point) == 0 || std::filesystem::is_directory(folder, error)))
            kept.emplace(folder, point);
    }
    if (disk != "/")
        kept.emplace(place, disk);
    if (kept == remembered)
        return;
    std::string text;
    for (const auto& [folder, point] : kept)
        text += Escaped(folder) + ' ' + Escaped(point) + '\n';
    try {
        std::error_code error;
        std::filesystem::create_directories(memory_.parent_path(), error);
        const UniqueFd folder = OpenNamedFolder(memory_.parent_path());
        ReplaceFile(folder.get(), memory_.filename(), 0644, [&](int) { return text; });
    } catch (const std::system_error&) {
        // Unwritten, the memory only forgets this disk: /etc/fstab still tells a fixed one.
    }
}

} // namespace platform
