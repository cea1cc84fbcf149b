#include "comandos.h"
#include "configuracao_sistema.h"
#include "posix/system_reason.h"
#include "system/private_file.h"

#include <QFile>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace comandos {

int configurar(const QStringList& atribuicoes, QTextStream& saida) {
    const auto configuracao = configuracao_sistema();
    if (atribuicoes.isEmpty()) {
        QString grupo;
        for (const ConfiguracaoBackup& item : configuracoes_backup()) {
            if (std::exchange(grupo, item.grupo) != item.grupo)
                saida << QStringLiteral("[%1] em %2\n").arg(item.grupo, configuracao->fileName());
            const QString chave = item.chave_no_arquivo();
            QString valor = configuracao->value(chave, item.padrao).toString();
            if (valor.isEmpty())
                valor = QStringLiteral("(vazio)");
            QString marca = configuracao->contains(chave) ? QString() : QStringLiteral(" (padrão)");
            if (const auto motivo = configuracao_invalida(*configuracao, item))
                marca = QStringLiteral(" (INVÁLIDO: %1 Vale o padrão, %2.)")
                            .arg(*motivo, item.padrao.isEmpty() ? QStringLiteral("vazio") : item.padrao);
            saida << QStringLiteral("%1 = %2%3\n    %4\n").arg(item.chave, valor, marca, item.descricao);
        }
        return Sucesso;
    }
    // All are checked before any is written, so a mistake leaves the file as it was.
    std::vector<std::pair<QString, QString>> valores;
    for (const QString& atribuicao : atribuicoes) {
        const qsizetype igual = atribuicao.indexOf(u'=');
        if (igual <= 0)
            throw std::invalid_argument(
                QStringLiteral("«%1» não está na forma CHAVE=VALOR.").arg(atribuicao).toStdString());
        const QString chave = atribuicao.left(igual).trimmed();
        const QString valor = valor_configuracao_backup(chave, atribuicao.mid(igual + 1));
        for (const ConfiguracaoBackup& item : configuracoes_backup())
            if (item.chave == chave)
                valores.emplace_back(item.chave_no_arquivo(), valor);
    }
    // The file holds the table passwords too: written anew, it keeps its owner and mode, and a new
    // one is private from the start.
    struct stat antes {};
    const bool existia = ::stat(QFile::encodeName(configuracao->fileName()).constData(), &antes) == 0;
    for (const auto& [chave, valor] : valores)
        configuracao->setValue(chave, valor);
    configuracao->sync();
    if (configuracao->status() != QSettings::NoError)
        throw std::runtime_error(
            QStringLiteral("Não foi possível gravar %1.").arg(configuracao->fileName()).toStdString());
    const QByteArray arquivo = QFile::encodeName(configuracao->fileName());
    if (existia) {
        // Written anew, the file gets its owner and mode back: it holds secrets, and must never stay
        // readable by more accounts than before.
        if (::chown(arquivo.constData(), antes.st_uid, antes.st_gid) != 0 ||
            ::chmod(arquivo.constData(), antes.st_mode & 07777) != 0)
            throw std::runtime_error(
                QStringLiteral("%1 foi gravado, mas não voltou ao dono e às permissões de antes: "
                               "%2. Confira-o com «ls -l %1».")
                    .arg(configuracao->fileName(), QString::fromStdString(platform::SystemReason(errno)))
                    .toStdString());
    } else {
        platform::KeepPrivate(configuracao->fileName().toStdString(), GB_GRUPO_OPERADORES);
    }
    saida << QStringLiteral("Gravado em %1.\n").arg(configuracao->fileName());
    return Sucesso;
}

} // namespace comandos
