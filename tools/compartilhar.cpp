#include "comandos.h"
#include "store/backup_store.h"

namespace comandos {

int compartilhar(const std::filesystem::path& destino, QTextStream& saida) {
    // Opening the destination as a backup does shares with the group what this account made in its
    // records, one opened folder at a time and never through a link.
    const platform::BackupStore aberto(destino, platform::BackupStore::Missing::Refuse);
    saida << QStringLiteral("Os registros dos backups em «%1» feitos por esta conta são do grupo da pasta.\n")
                 .arg(QString::fromStdString(destino.string()));
    return Sucesso;
}

} // namespace comandos
