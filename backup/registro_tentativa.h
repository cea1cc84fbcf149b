#pragma once

#include "copy/copy_types.h"
#include "store/backup_journal.h"

#include <QString>
#include <string>

// The moment as the history writes it: dd/MM/yyyy HH:mm:ss.
QString momento_atual();

// Adds the line to the history of the folder where the backups are. A destination whose records
// folder could not even be made has no history to add to; the attempt's own message says why.
void registra_no_historico(const QString& pasta_backups, const platform::JournalEntry& entrada);

// Adds a backup attempt to the history of the dated folder's destination: its figures so far
// (none when it failed before copying), its result, or the error that stopped it.
void registra_tentativa(const QString& destino, const QString& inicio, const platform::CopyProgress* figuras,
                        const platform::CopyResult* resultado, const std::string& erro);
