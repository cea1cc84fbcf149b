/*
 * Lists or changes the backup settings in the system's ini file. With no arguments, configurar
 * prints the known items under their groups, marking defaults and rejected values. With KEY=VALUE
 * arguments, it first collects the checked values, then edits the file's text in memory and hands
 * the result to one replacing write. Errors leave as exceptions, which the caller turns into a
 * message and an exit code.
 */
#include "comandos.h"
#include "configuracao_sistema.h"
#include "edicao_ini.h"
#include "posix/system_reason.h"
#include "system/private_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace comandos {

int configurar(const QStringList& atribuicoes, QTextStream& saida) {
    const auto configuracao = configuracao_sistema();
    if (atribuicoes.isEmpty()) {
        QString grupo;
        for (const ConfiguracaoBackup& item : configuracoes_backup()) {
            // exchange returns the previous group while storing the new one, so a heading appears
            // just where the group changes. Items of one group must therefore stand together in
            // the list, or their heading would repeat.
            if (std::exchange(grupo, item.grupo) != item.grupo)
                saida << QStringLiteral("[%1] em %2\n").arg(item.grupo, configuracao->fileName());
            const QString chave = item.chave_no_arquivo();
            QString valor = configuracao->value(chave, item.padrao).toString();
            if (valor.isEmpty())
                valor = QStringLiteral("(vazio)");
            QString marca = configuracao->contains(chave) ? QString() : QStringLiteral(" (padrão)");
            // Replaces the mark set above and names the default, because the value printed beside
            // it is the refused one, not the one in force.
            if (const auto motivo = configuracao_invalida(*configuracao, item))
                marca = QStringLiteral(" (INVÁLIDO: %1 Vale o padrão, %2.)")
                            .arg(*motivo, item.padrao.isEmpty() ? QStringLiteral("vazio") : item.padrao);
            saida << QStringLiteral("%1 = %2%3\n    %4\n").arg(item.chave, valor, marca, item.descricao);
        }
        return Sucesso;
    }
    // All are checked before any is written, so a mistake leaves the file as it was.
    std::vector<ValorIni> valores;
    for (const QString& atribuicao : atribuicoes) {
        const qsizetype igual = atribuicao.indexOf(u'=');
        // Covers both a missing sign (-1) and an empty key (0, as in "=5"). Only the first sign
        // splits: "a=b=c" gives key "a" and value "b=c".
        if (igual <= 0)
            throw std::invalid_argument(
                QStringLiteral("«%1» não está na forma CHAVE=VALOR.").arg(atribuicao).toStdString());
        const QString chave = atribuicao.left(igual).trimmed();
        const QString valor = valor_configuracao_backup(chave, atribuicao.mid(igual + 1));
        // The argument names no group, so it is looked up here by exact key, case included.
        for (const ConfiguracaoBackup& item : configuracoes_backup())
            if (item.chave == chave)
                valores.push_back({item.grupo, item.chave, valor});
    }
    // The file's comments and commented defaults are the installer's manual: only the lines of
    // these keys change. It holds the table passwords too: replaced in one step, it keeps its owner
    // and mode, and a new one is private from the start.
    const QString nome = configuracao->fileName();
    QFile arquivo(nome);
    QString texto;
    if (arquivo.exists()) {
        // An existing file that can't be read must stop the command: going on with empty text
        // would replace its contents with just the new values.
        if (!arquivo.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("Não foi possível ler %1: %2.")
                                         .arg(nome, arquivo.errorString())
                                         .toStdString());
        texto = QString::fromUtf8(arquivo.readAll());
    } else {
        QDir().mkpath(QFileInfo(nome).absolutePath());
    }
    try {
        platform::ReplacePrivateFile(QFile::encodeName(nome).toStdString(),
                                     ini_com_valores(texto, valores).toStdString(), GB_GRUPO_OPERADORES);
    } catch (const std::system_error& erro) {
        throw std::runtime_error(QStringLiteral("Não foi possível gravar %1: %2.")
                                     .arg(nome, QString::fromStdString(platform::SystemReason(erro)))
                                     .toStdString());
    }
    saida << QStringLiteral("Gravado em %1.\n").arg(configuracao->fileName());
    return Sucesso;
}

} // namespace comandos
