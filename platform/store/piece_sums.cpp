/*
 * Computes a piece's checksum and turns a file's piece checksums into one line of text and back.
 * The line carries no count of pieces: ParsePieceSumsLine derives it from the size, and finds the
 * digits and the name by position.
 */
#include "store/piece_sums.h"

#include <charconv>
#include <cstring>
#include <tuple>
#include <xxhash.h>

namespace platform {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

int DigitValue(char digit) {
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    return -1;
}

template <typename Number> bool TakeNumber(std::string_view& line, Number& number) {
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), number);
    // The space is required and dropped along with the number, so the next call starts at the next
    // field.
    if (error != std::errc() || end == line.data() + line.size() || *end != ' ')
        return false;
    line.remove_prefix(static_cast<std::size_t>(end - line.data()) + 1);
    return true;
}

} // namespace

PieceSum SumOfPiece(const void* data, std::size_t length) {
    XXH128_canonical_t canonical{};
    // The canonical form has a fixed byte order, so the sum doesn't depend on the machine's.
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(data, length));
    PieceSum sum{};
    static_assert(sizeof canonical.digest == std::tuple_size_v<PieceSum>);
    std::memcpy(sum.data(), canonical.digest, sum.size());
    return sum;
}

std::string PieceSumsLine(std::string_view escaped, const PieceSums& sums) {
    std::string line = std::to_string(sums.size) + ' ' + std::to_string(sums.modified) + ' ';
    line.reserve(line.size() + sums.sums.size() * 32 + 2 + escaped.size() + 1);
    for (const PieceSum& sum : sums.sums)
        for (const unsigned char byte : sum) {
            line += kDigits[byte >> 4];
            line += kDigits[byte & 15];
        }
    line.append("  ").append(escaped) += '\n';
    return line;
}

bool ParsePieceSumsLine(std::string_view line, PieceSums& sums, std::string_view& escaped) {
    if (!TakeNumber(line, sums.size) || !TakeNumber(line, sums.modified))
        return false;
    const std::size_t pieces = PieceSums::PiecesIn(sums.size);
    const std::size_t digits = pieces * 2 * sizeof(PieceSum);
    // A size of 16 MiB and 1 byte means 257 pieces, so 8224 digits, then two spaces and at least
    // one byte of name.
    if (line.size() < digits + 3 || line.substr(digits, 2) != "  ")
        return false;
    sums.sums.resize(pieces);
    for (std::size_t i = 0; i < digits; i += 2) {
        const int high = DigitValue(line[i]);
        const int low = DigitValue(line[i + 1]);
        if (high < 0 || low < 0)
            return false;
        // Two digits a byte, 32 a piece: i = 34 fills byte 1 of piece 1.
        sums.sums[i / 32][i / 2 % 16] = static_cast<unsigned char>(high << 4 | low);
    }
    // A view into `line`, valid only while that text is.
    escaped = line.substr(digits + 2);
    return true;
}

} // namespace platform
