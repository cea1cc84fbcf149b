#include "cli.h"
#include "passos_backup.h"
#include "restauracao_banco.h"
#include "udm.h"

namespace cli {

int restaurar_banco(const QString& destino, const QString& data, const QString& novo, Terminal& terminal) {
    try {
        Tdm modulo;
        modulo.Loaded();
        modulo.DataModuleCreate();
        const OrigemBackup origem = origem_do_backup(modulo);
        if (!origem.banco) {
            terminal.erro << QStringLiteral(
                                 "Esta instalação guarda os dados numa pasta (local = True), não num "
                                 "servidor de banco de dados: não há banco a restaurar.\n")
                          << Qt::flush;
            return Falhou;
        }
        terminal.saida << restaura_banco(*origem.banco, destino.toStdString(),
                                         QString(data).replace(u'/', u'.').toStdString(), novo.toStdString())
                       << u'\n' << Qt::flush;
        return Completo;
    } catch (const std::exception& erro) {
        terminal.erro << QString::fromUtf8(erro.what()) << u'\n' << Qt::flush;
        return Falhou;
    }
}

} // namespace cli
