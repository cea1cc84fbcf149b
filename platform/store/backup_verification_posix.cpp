#include "posix/read_to_end.h"
#include "posix/system_reason.h"
#include "posix/unique_fd.h"
#include "store/backup_layout.h"
#include "store/backup_verification.h"
#include "store/sha256.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <unistd.h>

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

// The checksum list: relative path → checksum in hexadecimal.
std::map<std::string, std::string> ReadList(const std::filesystem::path& list) {
    std::ifstream file(list, std::ios::binary);
    if (!file)
        throw BackupError("A lista de checksums " + Quoted(list) +
                          " não pode ser lida: " + SystemReason(errno) + ".");
    std::map<std::string, std::string> listed;
    for (std::string line; std::getline(file, line);) {
        const bool escaped = !line.empty() && line.front() == '\\';
        const std::string text = escaped ? line.substr(1) : line;
        if (text.size() < 67 || text.compare(64, 2, "  ") != 0)
            continue;
        const std::string name = text.substr(66);
        listed.emplace(escaped ? Unescaped(name) : name, text.substr(0, 64));
    }
    return listed;
}

// The checksum of the file as the disk holds it.
std::string ReadFromDisk(const std::filesystem::path& file, char* buffer, VerificationProgress& progress) {
    const UniqueFd opened(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!opened)
        FailSystem();
    ::posix_fadvise(opened.get(), 0, 0, POSIX_FADV_DONTNEED);
    Sha256 hash;
    ReadToEnd(opened.get(), buffer, kPiece, [&](const char* piece, std::size_t length) {
        hash.Add(piece, length);
        progress.bytes_done += length;
    });
    // What was read need not stay in the cache either.
    ::posix_fadvise(opened.get(), 0, 0, POSIX_FADV_DONTNEED);
    return Hex(hash.Finish());
}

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
    std::map<std::string, std::string> listed = ReadList(RecordsFolder(store.Path()) / name / "SHA256SUMS");
    progress.files_total = listed.size();

    VerificationResult result;
    const auto buffer = std::make_unique<char[]>(kPiece);
    std::error_code error;
    std::filesystem::recursive_directory_iterator entry(backup, error), end;
    for (; entry != end && !error; entry.increment(error)) {
        if (cancel) {
            result.cancelled = true;
            return result;
        }
        if (!entry->is_regular_file(error) || entry->is_symlink(error))
            continue;
        const std::string relative = entry->path().lexically_relative(backup).string();
        const auto found = listed.find(relative);
        if (found == listed.end()) {
            result.extra.push_back(relative);
            continue;
        }
        try {
            if (ReadFromDisk(entry->path(), buffer.get(), progress) != found->second)
                result.changed.push_back(relative);
        } catch (const std::system_error& failure) {
            result.unreadable.push_back({relative, SystemReason(failure)});
        }
        listed.erase(found);
        ++progress.files_done;
    }
    if (error)
        throw BackupError("O backup " + Quoted(backup) +
                          " não pode ser percorrido: " + SystemReason(error.value()) + ".");
    for (const auto& [relative, checksum] : listed)
        result.missing.push_back(relative);
    std::sort(result.extra.begin(), result.extra.end());
    std::sort(result.changed.begin(), result.changed.end());
    return result;
}

} // namespace platform
