#include "comandos.h"
#include "store/backup_reservation.h"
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

int reservar(const std::filesystem::path& destino, QTextStream& saida) {
    platform::ReserveToService(destino);
    saida << QStringLiteral("A pasta de destino «%1» e os backups dela são do usuário " GB_USUARIO_SERVICO
                            ", que é o único a gravar nela; o grupo dela só lê.\n")
                 .arg(QString::fromStdString(destino.string()));
    return Sucesso;
}

} // namespace comandos
