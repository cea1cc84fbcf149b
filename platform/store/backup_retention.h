#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A complete backup whose removal frees space, and what it frees alone (its files that no other
// backup shares). See BackupStore::BackupsFreeing.
struct FreeingBackup {
    std::string name;
    std::uint64_t frees = 0;
};

} // namespace platform
