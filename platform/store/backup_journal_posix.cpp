#include "posix/file_writing.h"
#include "posix/open_below.h"
#include "posix/read_to_end.h"
#include "posix/system_reason.h"
#include "posix/unique_fd.h"
#include "store/backup_journal.h"
#include "store/backup_layout.h"
#include "store/journal_time.h"

#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kEarlierHeader =
    "início\tfim\tresultado\tarquivos copiados\tbytes copiados\tarquivos ligados\tbytes ligados\t"
    "não copiados\talterados durante a cópia\tpasta\terro\n";
constexpr const char* kHeader =
    "início\tfim\tresultado\tarquivos copiados\tbytes copiados\tarquivos ligados\tbytes ligados\t"
    "não copiados\talterados durante a cópia\tpasta\terro\tidentidade da pasta\n";
// Lines written before the last column was added have one field less.
constexpr std::size_t kEarlierFields = 11;
constexpr std::size_t kFields = 12;
constexpr const char* kJournalName = "historico.tsv";

// A value on one line and in one column: tabs and line ends become spaces.
std::string OneField(const std::string& text) {
    std::string field = text;
    for (char& character : field)
        if (character == '\t' || character == '\n' || character == '\r')
            character = ' ';
    return field;
}

std::string LineOf(const JournalEntry& entry) {
    const std::string numbers[] = {std::to_string(entry.files_copied), std::to_string(entry.bytes_copied),
                                   std::to_string(entry.files_linked), std::to_string(entry.bytes_linked),
                                   std::to_string(entry.not_copied),   std::to_string(entry.changed)};
    std::string line =
        JournalTime(entry.start) + '\t' + JournalTime(entry.end) + '\t' + OneField(entry.outcome);
    for (const std::string& number : numbers)
        line += '\t' + number;
    return line + '\t' + OneField(entry.folder) + '\t' + OneField(entry.error) + '\t' +
           std::to_string(entry.backup_id) + '\n';
}

bool EndsWithLineEnd(int file, off_t size) {
    char last = '\n';
    return size == 0 || (::pread(file, &last, 1, size - 1) == 1 && last == '\n');
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields(1);
    for (const char character : line) {
        if (character == '\t')
            fields.emplace_back();
        else
            fields.back() += character;
    }
    return fields;
}

bool Number(const std::string& text, std::uint64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool Parse(const std::string& line, JournalEntry& entry) {
    const std::vector<std::string> fields = Split(line);
    if (fields.size() != kFields && fields.size() != kEarlierFields)
        return false;
    if (fields.size() == kFields && !Number(fields[11], entry.backup_id))
        return false;
    const auto start = ParseJournalTime(fields[0]);
    const auto end = ParseJournalTime(fields[1]);
    if (!start || !end)
        return false;
    entry.start = *start;
    entry.end = *end;
    entry.outcome = fields[2];
    entry.folder = fields[9];
    entry.error = fields[10];
    return Number(fields[3], entry.files_copied) && Number(fields[4], entry.bytes_copied) &&
           Number(fields[5], entry.files_linked) && Number(fields[6], entry.bytes_linked) &&
           Number(fields[7], entry.not_copied) && Number(fields[8], entry.changed);
}

// The records folder of the destination folder, opened below it: a link planted in its place is
// not followed.
UniqueFd OpenRecords(const std::filesystem::path& destination_folder) {
    return OpenFolderBelow(OpenFolderBelow(AT_FDCWD, destination_folder.string()).get(), kRecordsFolderName);
}

void Append(const UniqueFd& file, const JournalEntry& entry) {
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        FailSystem();
    // Every operator of a shared destination adds to the same history.
    if (info.st_size == 0 && info.st_uid == ::geteuid())
        ::fchmod(file.get(), 0664);
    std::string text = info.st_size == 0 ? std::string(kHeader) : std::string();
    if (!EndsWithLineEnd(file.get(), info.st_size))
        text += '\n'; // the torn line of a crash stays a line of its own
    text += LineOf(entry);
    WriteAll(file.get(), text);
    if (::fsync(file.get()) != 0)
        FailSystem();
}

} // namespace

std::string JournalHeader() { return kHeader; }

std::string JournalLine(const JournalEntry& entry) { return LineOf(entry); }

bool IsVerification(const JournalEntry& entry) { return entry.outcome.starts_with("verificação: "); }

bool IsRestore(const JournalEntry& entry) { return entry.outcome.starts_with("restauração: "); }

bool IsOffsite(const JournalEntry& entry) { return entry.outcome.starts_with("cópia externa: "); }

bool IsOffsiteSending(const JournalEntry& entry) {
    return entry.outcome == kOffsiteSent || entry.outcome == kOffsiteCancelled ||
           entry.outcome == kOffsiteFailed;
}

std::filesystem::path JournalFile(const std::filesystem::path& destination_folder) {
    return RecordsFolder(destination_folder) / kJournalName;
}

void AppendToJournal(const std::filesystem::path& destination_folder, const JournalEntry& entry) {
    AppendToJournal(OpenRecords(destination_folder).get(), entry);
}

void AppendToJournal(int records, const JournalEntry& entry) {
    Append(OpenRegularFile(records, kJournalName, O_RDWR | O_APPEND | O_CREAT, 0664), entry);
}

JournalReading ReadJournal(const std::filesystem::path& destination_folder) {
    JournalReading reading;
    UniqueFd file;
    try {
        file = OpenRegularFile(OpenRecords(destination_folder).get(), kJournalName, O_RDONLY);
    } catch (const std::system_error& error) {
        if (error.code().value() == ENOENT)
            return reading; // no records, or no history yet
        throw;
    }
    std::string text;
    char buffer[65536];
    ReadToEnd(file.get(), buffer, sizeof(buffer),
              [&](const char* piece, std::size_t length) { text.append(piece, length); });
    std::size_t start = 0;
    bool header = true;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const bool whole = end != std::string::npos;
        const std::string line = text.substr(start, whole ? end - start : std::string::npos);
        start = whole ? end + 1 : text.size();
        if (std::exchange(header, false) && whole &&
            (line + '\n' == kHeader || line + '\n' == kEarlierHeader))
            continue;
        JournalEntry entry;
        if (whole && Parse(line, entry))
            reading.entries.push_back(std::move(entry));
        else
            ++reading.skipped_lines;
    }
    return reading;
}

} // namespace platform
