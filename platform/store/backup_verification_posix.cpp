#include "posix/open_below.h"
#include "posix/read_to_end.h"
#include "posix/system_reason.h"
#include "posix/unique_fd.h"
#include "store/backup_layout.h"
#include "store/backup_records.h"
#include "store/backup_verification.h"
#include "store/sha256.h"

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr std::size_t kPiece = 1 << 20;

// The name as sha256sum escapes it on a line that starts with a backslash.
std::string Unescaped(const std::string& name) {
    std::string plain;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '\\' || i + 1 == name.size()) {
            plain += name[i];
            continue;
        }
        const char next = name[++i];
        plain += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return plain;
}

// Opens the entry `name` of the open folder to read it: never through a link, never blocking on
// a pipe, and only a regular file. Throws std::system_error.
UniqueFd OpenFile(int folder, const std::string& name) {
    UniqueFd opened(
        ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!opened)
        FailSystem();
    struct stat info {};
    if (::fstat(opened.get(), &info) != 0)
        FailSystem();
    if (!S_ISREG(info.st_mode))
        throw std::system_error(EINVAL, std::generic_category());
    return opened;
}

// The checksum list of the backup `name`, read below the open records folder: relative path →
// checksum in hexadecimal.
std::map<std::string, std::string> ReadList(const BackupStore& store, const std::string& name) {
    std::string text;
    try {
        const UniqueFd records = OpenFolderBelow(store.Records(), name);
        const UniqueFd list = OpenFile(records.get(), "SHA256SUMS");
        char buffer[65536];
        ReadToEnd(list.get(), buffer, sizeof(buffer),
                  [&](const char* piece, std::size_t length) { text.append(piece, length); });
    } catch (const std::system_error& error) {
        throw BackupError("A lista de checksums " +
                          Quoted(RecordsFolder(store.Path()) / name / "SHA256SUMS") +
                          " não pode ser lida: " + SystemReason(error) + ".");
    }
    std::map<std::string, std::string> listed;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const bool escaped = !line.empty() && line.front() == '\\';
        if (escaped)
            line.erase(0, 1);
        if (line.size() < 67 || line.compare(64, 2, "  ") != 0)
            continue;
        const std::string file = line.substr(66);
        listed.emplace(escaped ? Unescaped(file) : file, line.substr(0, 64));
    }
    return listed;
}

// The checksum of the open file as the disk holds it, read from where it stands.
std::string ReadFromDisk(int file, char* buffer, VerificationProgress& progress) {
    ::posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
    Sha256 hash;
    ReadToEnd(file, buffer, kPiece, [&](const char* piece, std::size_t length) {
        hash.Add(piece, length);
        progress.bytes_done += length;
    });
    // What was read need not stay in the cache either.
    ::posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
    return Hex(hash.Finish());
}

// Reads the backup's files folder by folder below its open folder, one folder open at a time,
// so no path's length limits it and no link leads out of it.
class Reader {
public:
    Reader(int backup, std::map<std::string, std::string>& listed, VerificationProgress& progress,
           const std::atomic<bool>& cancel, VerificationResult& result)
        : backup_(backup), listed_(listed), progress_(progress), cancel_(cancel), result_(result),
          buffer_(std::make_unique<char[]>(kPiece)) {}

    // Throws std::system_error when a folder of the backup cannot be read.
    void Run() {
        std::vector<std::string> pending{std::string()};
        while (!pending.empty()) {
            const std::string relative = std::move(pending.back());
            pending.pop_back();
            const UniqueFd folder = OpenFolderBelow(backup_, relative);
            FolderListing listing(folder.get());
            while (const char* entry = listing.Next()) {
                if (cancel_) {
                    result_.cancelled = true;
                    return;
                }
                const std::string name = entry;
                const std::string path = relative.empty() ? name : relative + '/' + name;
                struct stat info {};
                if (::fstatat(folder.get(), entry, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    FailSystem();
                if (S_ISDIR(info.st_mode))
                    pending.push_back(path);
                else if (S_ISREG(info.st_mode))
                    Check(folder.get(), name, path);
            }
        }
    }

private:
    void Check(int folder, const std::string& name, const std::string& path) {
        const auto found = listed_.find(path);
        if (found == listed_.end()) {
            result_.extra.push_back(path);
            return;
        }
        try {
            if (ReadFromDisk(OpenFile(folder, name).get(), buffer_.get(), progress_) != found->second)
                result_.changed.push_back(path);
        } catch (const std::system_error& failure) {
            result_.unreadable.push_back({path, SystemReason(failure)});
        }
        listed_.erase(found);
        ++progress_.files_done;
    }

    int backup_;
    std::map<std::string, std::string>& listed_;
    VerificationProgress& progress_;
    const std::atomic<bool>& cancel_;
    VerificationResult& result_;
    std::unique_ptr<char[]> buffer_;
};

} // namespace

VerificationResult VerifyBackup(const std::filesystem::path& destination_folder, const std::string& name,
                                VerificationProgress& progress, const std::atomic<bool>& cancel) {
    std::error_code error;
    if (!std::filesystem::is_directory(destination_folder / name, error))
        throw BackupError("O backup " + Quoted(destination_folder / name) + " não existe.");
    const BackupStore store(destination_folder);
    return VerifyBackup(store, name, progress, cancel);
}

VerificationResult VerifyBackup(const BackupStore& store, const std::string& name,
                                VerificationProgress& progress, const std::atomic<bool>& cancel) {
    const std::filesystem::path backup = store.Path() / name;
    if (!IsFolder(store.Folder(), name))
        throw BackupError("O backup " + Quoted(backup) + " não existe.");
    std::map<std::string, std::string> listed = ReadList(store, name);
    progress.files_total = listed.size();

    VerificationResult result;
    try {
        const UniqueFd folder = OpenFolderBelow(store.Folder(), name);
        struct stat read {};
        if (::fstat(folder.get(), &read) != 0)
            FailSystem();
        result.backup_id = read.st_ino;
        Reader(folder.get(), listed, progress, cancel, result).Run();
    } catch (const std::system_error& failure) {
        throw BackupError("O backup " + Quoted(backup) +
                          " não pode ser percorrido: " + SystemReason(failure) + ".");
    }
    if (result.cancelled)
        return result;
    for (const auto& [relative, checksum] : listed)
        result.missing.push_back(relative);
    // What the disk or someone damaged is never linked into a later backup: that one copies it anew.
    std::vector<std::string> damaged = result.changed;
    for (const PathReason& unreadable : result.unreadable)
        damaged.push_back(unreadable.path.string());
    try {
        RecordDefects(store.Records(), name, damaged);
    } catch (const std::system_error& failure) {
        result.defects_not_noted = SystemReason(failure); // an account that may only read the records
    }
    std::sort(result.extra.begin(), result.extra.end());
    std::sort(result.changed.begin(), result.changed.end());
    return result;
}

std::vector<std::string> ListedFiles(const BackupStore& store, const std::string& name) {
    std::vector<std::string> files;
    for (const auto& [relative, checksum] : ReadList(store, name))
        files.push_back(relative);
    return files;
}

UniqueFd OpenVerifiedFile(const BackupStore& store, const std::string& name, const std::string& relative) {
    const std::map<std::string, std::string> listed = ReadList(store, name);
    const auto found = listed.find(relative);
    const std::filesystem::path file = store.Path() / name / relative;
    if (found == listed.end())
        throw BackupError("O arquivo " + Quoted(file) + " não está na lista de checksums do backup.");
    const std::filesystem::path inside(relative);
    try {
        const UniqueFd backup = OpenFolderBelow(store.Folder(), name);
        const UniqueFd folder = OpenFolderBelow(backup.get(), inside.parent_path().string());
        UniqueFd opened = OpenFile(folder.get(), inside.filename());
        VerificationProgress progress;
        const auto buffer = std::make_unique<char[]>(kPiece);
        if (ReadFromDisk(opened.get(), buffer.get(), progress) != found->second)
            throw BackupError("O arquivo " + Quoted(file) +
                              " não confere com a lista de checksums do backup: ele foi alterado ou o "
                              "disco está com defeito. Use um backup mais antigo.");
        if (::lseek(opened.get(), 0, SEEK_SET) != 0)
            FailSystem();
        return opened;
    } catch (const std::system_error& failure) {
        throw BackupError("O arquivo " + Quoted(file) + " não pode ser lido: " + SystemReason(failure) + ".");
    }
}

} // namespace platform
