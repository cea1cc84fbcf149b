#pragma once

#include "store/backup_store.h"

#include <cstdint>
#include <string>
#include <vector>

// One version of a file among a destination's backups: the first day it was backed up with these
// bytes, with the size and modification time of that copy.
struct VersaoArquivo {
    std::string backup; // dd.mm.aaaa
    std::uint64_t tamanho = 0;
    std::int64_t modificado = 0; // seconds since 1970
};

// The versions of the file `relativo` (its path inside the backups), newest first: each trusted
// backup in which its checksum differs from the backup before it that has the file. Backups whose
// list cannot be read are passed over. Throws BackupError only when none can be read.
std::vector<VersaoArquivo> versoes_do_arquivo(const platform::BackupStoreView& destino,
                                              const std::string& relativo);
