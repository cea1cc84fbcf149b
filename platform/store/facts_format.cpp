#include "store/facts_format.h"

#include "store/backup_records.h"

#include <cerrno>
#include <charconv>
#include <system_error>
#include <unistd.h>
#include <zlib.h>

namespace platform {
namespace {

// Two bytes of the name's hash: enough to tell, within a line or two, that the facts file and
// the checksum list have come apart.
std::uint64_t NameCheck(std::string_view escaped) { return Fnv(escaped) & 0xffff; }

template <typename Number> bool ParseNumber(std::string_view text, Number& number, int base = 10) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, base);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Differences are taken and added back in unsigned arithmetic: they wrap around alike, so any two
// times tell their difference without overflow.
std::int64_t Difference(std::uint64_t a, std::uint64_t b) { return static_cast<std::int64_t>(a - b); }
std::int64_t Difference(std::int64_t a, std::int64_t b) {
    return Difference(static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b));
}
template <typename Number> Number Add(Number base, std::int64_t difference) {
    return static_cast<Number>(static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(difference));
}

[[noreturn]] void FailWith(int code) { throw std::system_error(code, std::generic_category()); }

// zlib's own failures that are not the system's are damaged data.
[[noreturn]] void FailCompressed(gzFile file) {
    int code = Z_OK;
    (void)::gzerror(file, &code); // the code is what is wanted, not the text
    FailWith(code == Z_ERRNO && errno != 0 ? errno : EILSEQ);
}

gzFile OpenCompressed(int file, const char* mode) {
    const int own = ::dup(file);
    if (own < 0)
        FailWith(errno);
    const gzFile opened = ::gzdopen(own, mode);
    if (opened == nullptr) {
        (void)::close(own); // never written: nothing to lose
        FailWith(ENOMEM);
    }
    (void)::gzbuffer(opened, 256 << 10); // a smaller buffer only reads slower
    return opened;
}

} // namespace

std::uint64_t Fnv(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char character : text)
        hash = (hash ^ static_cast<unsigned char>(character)) * 1099511628211ull;
    return hash;
}

std::string CompactFactsEncoder::Line(std::string_view escaped, const FileFacts& facts, bool settled) {
    char check[8];
    const auto end = std::to_chars(check, check + sizeof check, NameCheck(escaped), 16).ptr;
    std::string line(check, end);
    if (!settled)
        return line + " x\n";
    // The status change time is most often the modification time itself ("="), or else close to the
    // line before's (files copied or restored together).
    line += ' ' + std::to_string(facts.size) + ' ' +
            std::to_string(Difference(facts.modified, before_.modified)) + ' ' +
            (facts.changed == facts.modified ? std::string("=")
                                             : std::to_string(Difference(facts.changed, before_.changed))) +
            ' ' + std::to_string(Difference(facts.inode, before_.inode)) + ' ' +
            std::to_string(Difference(facts.device, before_.device)) + '\n';
    before_.modified = facts.modified;
    before_.changed = facts.changed;
    before_.inode = facts.inode;
    before_.device = facts.device;
    return line;
}

bool CompactFactsDecoder::Parse(std::string_view line, std::string_view escaped, FileFacts& facts,
                                bool& settled) {
    std::string_view fields[6];
    std::size_t count = 0;
    for (; count < 6 && !line.empty(); ++count) {
        const auto space = line.find(' ');
        fields[count] = line.substr(0, space);
        line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
    }
    std::uint64_t check = 0;
    if (!line.empty() || !ParseNumber(fields[0], check, 16) || check != NameCheck(escaped))
        return false;
    if (count == 2 && fields[1] == "x") {
        settled = false;
        return true;
    }
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    std::int64_t inode = 0;
    std::int64_t device = 0;
    const bool same_times = fields[3] == "=";
    if (count != 6 || !ParseNumber(fields[1], facts.size) || !ParseNumber(fields[2], modified) ||
        !(same_times || ParseNumber(fields[3], changed)) || !ParseNumber(fields[4], inode) ||
        !ParseNumber(fields[5], device))
        return false;
    before_.modified = Add(before_.modified, modified);
    before_.changed = same_times ? before_.modified : Add(before_.changed, changed);
    before_.inode = Add(before_.inode, inode);
    before_.device = Add(before_.device, device);
    facts.modified = before_.modified;
    facts.changed = before_.changed;
    facts.inode = before_.inode;
    facts.device = before_.device;
    settled = true;
    return true;
}

bool ParseChecksumLine(std::string_view line, std::string_view& hex, std::string_view& escaped) {
    if (!line.empty() && line.front() == '\\')
        line.remove_prefix(1);
    if (line.size() < 67 || line.substr(64, 2) != "  ")
        return false;
    hex = line.substr(0, 64);
    escaped = line.substr(66);
    return hex.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

LineReader::LineReader(int file) {
    if (::lseek(file, 0, SEEK_SET) != 0)
        FailWith(errno);
    file_ = OpenCompressed(file, "rb");
}

LineReader::~LineReader() { ::gzclose(file_); }

bool LineReader::Next(std::string& line) {
    line.clear();
    char piece[16 << 10];
    for (;;) {
        if (::gzgets(file_, piece, sizeof piece) == nullptr) {
            if (!::gzeof(file_))
                FailCompressed(file_);
            return !line.empty();
        }
        line += piece;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            return true;
        }
    }
}

// Level 4: within 3 % of level 6's size in a third of its time, on a day's facts.
CompressedWriter::CompressedWriter(int file) : file_(OpenCompressed(file, "wb4")) {}

CompressedWriter::~CompressedWriter() {
    if (file_ != nullptr)
        (void)::gzclose(file_); // not finished: the records are incomplete whatever this says
}

void CompressedWriter::Write(std::string_view text) {
    if (!text.empty() && ::gzwrite(file_, text.data(), static_cast<unsigned>(text.size())) == 0)
        FailCompressed(file_);
}

void CompressedWriter::Finish() {
    const int result = ::gzclose(file_);
    file_ = nullptr;
    if (result != Z_OK)
        FailWith(result == Z_ERRNO ? errno : EIO);
}

} // namespace platform
