#include "passos_backup.h"

#include "configuracao_sistema.h"
#include "relato_copia.h"
#include "store/backup_retention.h"
#include "udm.h"

QString reabre_bancos_e_le_dados(Tdm& modulo) {
    modulo.dbdados.Close();
    modulo.dbdados.Open();
    modulo.tblpath.Close();
    modulo.tblpath.Open();
    return QString::fromStdString(modulo.tblpathdados.DisplayText());
}

QString mantem_os_mais_novos(const std::filesystem::path& feito) {
    const std::size_t manter = backups_a_manter();
    if (manter == 0)
        return {};
    try {
        platform::KeepNewestBackups(feito.parent_path(), manter, feito.filename().string());
    } catch (const std::exception& erro) {
        return QStringLiteral("O backup foi feito em %1, mas os backups antigos não foram apagados: %2")
            .arg(entre_aspas(feito), QString::fromUtf8(erro.what()));
    }
    return {};
}
