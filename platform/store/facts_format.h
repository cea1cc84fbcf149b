#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct gzFile_s; // zlib's stream

namespace platform {

struct FileFacts;

// FNV-1a, independent of std::hash.
std::uint64_t Fnv(std::string_view text);

// The numbers of the line before, which each line's are told from.
struct FactsCursor {
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    std::uint64_t inode = 0;
    std::uint64_t device = 0;
};

// A file's facts as a line of the compact facts file, which goes line for line with the checksum
// list: a check of the line's name there, then the facts, each number told from the line
// before's where that makes it short. A file whose facts were not settled gets a line that
// matches nothing.
class CompactFactsEncoder {
public:
    std::string Line(std::string_view escaped, const FileFacts& facts, bool settled);

private:
    FactsCursor before_;
};

// Reads the lines CompactFactsEncoder wrote, in order.
class CompactFactsDecoder {
public:
    // False for a line that is not one or that names another file (the two files do not go
    // together); otherwise the facts, and whether they were settled.
    bool Parse(std::string_view line, std::string_view escaped, FileFacts& facts, bool& settled);

private:
    FactsCursor before_;
};

// A checksum list line as `sha256sum` writes it: the checksum and the (escaped) name; false for a
// line that is not one.
bool ParseChecksumLine(std::string_view line, std::string_view& hex, std::string_view& escaped);

// Lines read from the start of an open file, plain or gzip-compressed alike.
class LineReader {
public:
    // Throws std::system_error.
    explicit LineReader(int file);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line without its new line; false at the end. Throws std::system_error.
    bool Next(std::string& line);

private:
    gzFile_s* file_;
};

// Text written gzip-compressed into an open file, which `zcat` reads.
class CompressedWriter {
public:
    // Throws std::system_error.
    explicit CompressedWriter(int file);
    ~CompressedWriter();
    CompressedWriter(const CompressedWriter&) = delete;
    CompressedWriter& operator=(const CompressedWriter&) = delete;

    // Throws std::system_error.
    void Write(std::string_view text);
    // Writes what is left and the stream's end. Throws std::system_error.
    void Finish();

private:
    gzFile_s* file_;
};

} // namespace platform
