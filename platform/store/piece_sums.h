#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Where the destination's disk shares blocks between files, the records keep a checksum of each
// piece of a large file's copy: the next backup starts its copy of that file, once changed, as a
// clone of this one, and writes only the pieces whose checksums differ. Pieces are small, as a
// database rewrites a few pages here and there: what differs in a piece is written whole.
constexpr std::uint64_t kPieceSpan = 64 << 10;
// Files from this size on are summed piece by piece.
constexpr std::uint64_t kPieceSumsFrom = 16 << 20;

// A piece's checksum: its XXH3-128, fast beside the disk. It only tells which pieces of a clone
// may be kept; every file's SHA-256 in the checksum list stays what vouches for the copy. Records
// of earlier versions hold the first half of each piece's SHA-256 instead.
using PieceSum = std::array<unsigned char, 16>;
enum class PieceHash { Xxh3, Sha256Half };

// What a backup's copy of a large file held, piece by piece.
struct PieceSums {
    // The copy's size and modification time, which tell that the copy is still the one summed.
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::vector<PieceSum> sums; // one a piece of kPieceSpan bytes, the last one shorter
    PieceHash hash = PieceHash::Xxh3;

    static std::size_t PiecesIn(std::uint64_t size) {
        return static_cast<std::size_t>((size + kPieceSpan - 1) / kPieceSpan);
    }
};

// The checksum of the piece (XXH3-128).
PieceSum SumOfPiece(const void* data, std::size_t length);

// A line of the pieces file: size, modification time and the checksums in hexadecimal, then the
// (escaped) name, as in the checksum list.
std::string PieceSumsLine(std::string_view escaped, const PieceSums& sums);
// False for a line that is not one, or whose checksums do not cover its size.
bool ParsePieceSumsLine(std::string_view line, PieceSums& sums, std::string_view& escaped);

} // namespace platform
