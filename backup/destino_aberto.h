#pragma once

#include "store/backup_journal.h"
#include "store/backup_store.h"
#include "store/disk_memory.h"

#include <QString>
#include <filesystem>
#include <optional>

// The destination of one run as its sequence holds it: its folder until the run opens and locks
// it, then the open store for the rest of the run. Every line the run adds to the history goes
// through here: through the store once it is open; before that (the databases would not open,
// the destination could not be made or was held by another run) through a view of the folder.
class DestinoAberto {
public:
    explicit DestinoAberto(std::filesystem::path pasta);

    const std::filesystem::path& pasta() const { return pasta_; }
    // Opens and locks the destination, the first time it is asked. Throws platform::BackupError:
    // DestinationBusy when another run holds it, DiskAbsent when the backup disk it lives on is
    // not mounted (and nothing is made there).
    platform::BackupStore&
    abre(platform::BackupStore::Missing sem_pasta = platform::BackupStore::Missing::Refuse);
    bool aberto() const { return loja_.has_value(); }
    // Notes, outside the destination, the disk it lives on: a backup made there is complete.
    void lembra_o_disco() const;

    // Adds the line to the history. Returns what the operator must be told when it could not be
    // added, in a sentence; empty when it was, or when the destination has no history to add to
    // (never backed up to, missing, or its backup disk not mounted: the run's own message says
    // why it stopped).
    QString registra(const platform::JournalEntry& entrada);

private:
    // Notes the verification in the backup's own records, once the history has it; what the
    // operator must be told when it could not be, empty when it was.
    QString anota_no_backup(const platform::JournalEntry& entrada);
    // Why the destination is not where its backup disk should be; empty when it is.
    QString disco_ausente() const;

    std::filesystem::path pasta_;
    platform::DiskMemory discos_;
    std::optional<platform::BackupStore> loja_;
};
