#include "posix/file_writing.h"
#include "posix/read_to_end.h"
#include "store/backup_store.h"
#include "store/records_format.h"

#include <fcntl.h>

namespace platform {
namespace {

// The records' file "externo": the repository, then the last snapshot sent to it, a line each.
constexpr const char* kLastSent = "externo";

} // namespace

std::string BackupStoreView::LastSent(const std::string& repository) const {
    std::string text;
    try {
        // Opened like every records file: a link, a pipe or another account's file planted there is
        // refused, not waited on.
        const UniqueFd file = OpenTrustedRecord(OpenRecordsOf("").get(), kLastSent);
        char buffer[1024];
        ReadToEnd(file.get(), buffer, sizeof buffer, [&](const char* piece, std::size_t length) {
            if (text.size() < 4096)
                text.append(piece, length);
        });
    } catch (const std::system_error&) {
        return {}; // unknown: the sending looks the last snapshot up
    }
    const std::string first = repository + '\n';
    if (!text.starts_with(first))
        return {};
    const std::size_t end = text.find('\n', first.size());
    return end == std::string::npos ? std::string() : text.substr(first.size(), end - first.size());
}

void BackupStore::NoteSent(const std::string& repository, const std::string& snapshot) {
    ReplaceFile(Records(), kLastSent, 0660, [&](int) { return repository + '\n' + snapshot + '\n'; });
}

} // namespace platform
