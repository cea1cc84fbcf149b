#pragma once

#include "copy/copy_types.h"
#include "destino_aberto.h"
#include "store/backup_journal.h"
#include "store/backup_layout.h"

#include <QString>
#include <cstdint>
#include <string>

// The moment, in seconds since 1970, as the history keeps it.
std::int64_t agora();

// A line of the history about the backup at `lugar`: from `inicio` to now, with its outcome and
// what the operator should know of it.
platform::JournalEntry linha_do_historico(const platform::BackupPlace& lugar, std::int64_t inicio,
                                          platform::JournalOutcome resultado,
                                          const std::string& observacao = {});

// Adds a backup attempt to the history: its result and totals, or the error that stopped it.
// Returns what the operator must be told when the line could not be added (see
// DestinoAberto::registra).
QString registra_tentativa(DestinoAberto& destino, const platform::BackupPlace& lugar, std::int64_t inicio,
                           const platform::CopyResult* resultado, const std::string& erro);
