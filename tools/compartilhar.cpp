#include "comandos.h"
#include "store/destination_lock.h"

namespace comandos {

int compartilhar(const std::filesystem::path& destino, QTextStream& saida) {
    // Taking the destination's lock shares with the group what this account made in its records,
    // as every backup does, one opened folder at a time and never through a link.
    const platform::DestinationLock trava(destino, platform::DestinationLock::Missing::Refuse);
    saida << QStringLiteral("Os registros dos backups em «%1» feitos por esta conta são do grupo da pasta.\n")
                 .arg(QString::fromStdString(destino.string()));
    return Sucesso;
}

} // namespace comandos
