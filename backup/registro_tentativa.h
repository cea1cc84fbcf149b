#pragma once

#include "copy/copy_types.h"
#include "store/backup_journal.h"
#include "store/backup_layout.h"
#include "store/backup_store.h"

#include <cstdint>
#include <string>

// The moment, in seconds since 1970, as the history keeps it.
std::int64_t agora();

// Adds the line to the history of the backup's destination: through the open store when there is
// one, else by its folder. A destination whose records folder could not even be made has no
// history to add to; the attempt's own message says why.
void registra_no_historico(const platform::BackupPlace& lugar, const platform::BackupStore* loja,
                           const platform::JournalEntry& entrada);

// Adds a backup attempt to the history: its result and totals, or the error that stopped it.
void registra_tentativa(const platform::BackupPlace& lugar, const platform::BackupStore* loja,
                        std::int64_t inicio, const platform::CopyResult* resultado, const std::string& erro);
