#pragma once

#include <cstdint>

namespace platform {

// The ELF note that carries the program's file version. The build writes it (version_note.cpp.in)
// and the version reader looks for exactly this owner name and type.
inline constexpr char kVersionNoteOwner[] = "GerenciadorBackup";
inline constexpr std::uint32_t kVersionNoteType = 0x53524556; // "VERS"

struct VersionNote {
    std::uint32_t owner_size;
    std::uint32_t version_size;
    std::uint32_t type;
    char owner[20]; // the owner name with its terminating zero, padded to a multiple of four
    std::uint16_t version[4];
};

static_assert(sizeof(kVersionNoteOwner) <= sizeof(VersionNote::owner));
static_assert(sizeof(VersionNote) == 12 + 20 + 8, "a note has no padding beyond the ELF rules");

constexpr VersionNote MakeVersionNote(std::uint16_t major, std::uint16_t minor, std::uint16_t release,
                                      std::uint16_t build) {
    VersionNote note{sizeof(kVersionNoteOwner), sizeof(VersionNote::version), kVersionNoteType, {}, {}};
    for (std::uint32_t i = 0; i < sizeof(kVersionNoteOwner); ++i)
        note.owner[i] = kVersionNoteOwner[i];
    note.version[0] = major;
    note.version[1] = minor;
    note.version[2] = release;
    note.version[3] = build;
    return note;
}

} // namespace platform
