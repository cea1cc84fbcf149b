#pragma once

#include "cliente_postgres.h"
#include "copy/copy_types.h"
#include "store/backup_layout.h"
#include "store/backup_store.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

class Tdm;

// The steps of a backup around the copy itself.

// The data folder the backup copies, as the open settings table says.
QString dados_a_copiar(Tdm& modulo);

// The data folder for the status line to compare the destination's disk with: as the open data
// module says, or (`aberto` null) as the settings table alone says. Empty when it cannot be read.
QString dados_para_o_estado(Tdm* aberto);

// What a backup copies: the data folder and, for a server installation, the server's database.
struct OrigemBackup {
    QString dados;
    std::optional<BancoDoServidor> banco;
};

// What the open data module says the backup copies.
OrigemBackup origem_do_backup(Tdm& modulo);

// Opens the data database and the settings table again, as they stand now, and reads what the
// backup copies. Throws what opening raises.
OrigemBackup reabre_bancos_e_le_dados(Tdm& modulo);

// With [backup] manter set, removes the oldest backups of the open destination beyond that number
// once the backup at `lugar` is complete. Returns what the operator must be told when they could
// not be removed, else nothing.
QString mantem_os_mais_novos(platform::BackupStore& destino, const platform::BackupPlace& lugar);

// Too little space for the copy to `lugar`: the question that offers to remove the oldest backups
// whose removal frees what is missing, and their names. Nothing when no such backups exist.
struct OfertaDeEspaco {
    QString pergunta;
    std::vector<std::string> backups;
};
std::optional<OfertaDeEspaco> oferta_de_espaco(const platform::BackupStore& destino,
                                               const platform::BackupPlace& lugar,
                                               const platform::SpaceShortage& falta);
