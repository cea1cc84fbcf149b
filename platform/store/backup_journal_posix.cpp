#include "posix/file_writing.h"
#include "posix/open_below.h"
#include "posix/read_to_end.h"
#include "posix/system_reason.h"
#include "store/backup_layout.h"
#include "store/backup_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

JournalReading BackupStoreView::ReadJournal() const {
    UniqueFd file;
    try {
        file = OpenRegularFile(OpenRecordsOf("").get(), kJournalName, O_RDONLY);
    } catch (const std::system_error& error) {
        if (error.code().value() == ENOENT)
            return {}; // no records, or no history yet
        throw;
    }
    std::string text;
    char buffer[65536];
    ReadToEnd(file.get(), buffer, sizeof(buffer),
              [&](const char* piece, std::size_t length) { text.append(piece, length); });
    return ParseJournal(text);
}

void BackupStoreView::Append(const JournalEntry& entry) {
    const UniqueFd file =
        OpenRegularFile(OpenRecordsOf("").get(), kJournalName, O_RDWR | O_APPEND | O_CREAT, 0664);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        FailSystem();
    // Every operator of a shared destination adds to the same history; a disk without permissions
    // (exFAT) lets everybody add already; a destination reserved to one account is read by its
    // group, never written.
    if (info.st_size == 0 && info.st_uid == ::geteuid() && !ReservedToService())
        (void)::fchmod(file.get(), 0664); // unshared, the group's next run says it cannot add
    char last = '\n';
    if (info.st_size > 0 && ::pread(file.get(), &last, 1, info.st_size - 1) != 1)
        FailSystem();
    WriteAll(file.get(), JournalAddition(entry, static_cast<std::uint64_t>(info.st_size), last));
    if (::fsync(file.get()) != 0)
        FailSystem();
}

} // namespace platform
