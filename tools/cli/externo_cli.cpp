/*
 * Runs the off-site copy commands through restic: send a backup, list, keep, verify and restore.
 * externo picks the action by its first argument and turns an exception into a message and Falhou,
 * so listar, manter and restaurar_de_fora let theirs pass. enviar catches the errors of the
 * sending itself, because the closing notice must follow a failed sending too. Arguments that fit
 * no action end in the usage text and UsoIncorreto.
 */
#include "avisos_da_execucao.h"
#include "caminho_em_bytes.h"
#include "cli.h"
#include "cliente_restic.h"
#include "configuracao_sistema.h"
#include "copia_externa.h"
#include "interacao_terminal.h"
#include "relato_copia.h"
#include "store/backup_store.h"

#include <QDateTime>
#include <QSysInfo>

namespace cli {
namespace {

// The settings' repository and password file, with this machine's host name. Only the path of the
// password file is handled here, not its content.
RepositorioExterno repositorio() {
    const ConfiguracaoExterna externa = configuracao_externa();
    return {externa.repositorio.toStdString(), externa.arquivo_senha.toStdString(),
            QSysInfo::machineHostName().toStdString()};
}

int enviar(const QString& destino, const QString& data, Terminal& terminal, std::atomic<bool>& cancelar) {
    int codigo = Completo;
    // The name is found before the destination is opened: the lookup also runs the recovery, which
    // gives way to a run that holds the destination.
    const auto nome = backup_pedido(destino, data, terminal, codigo);
    if (!nome)
        return codigo;
    InteracaoTerminal interacao(terminal, cancelar);
    // Stays Falhou if opening or sending raises, since the assignment below is then never reached.
    int saida = Falhou;
    try {
        // The backup stays as it is while it is sent: no backup or removal runs in the destination.
        DestinoAberto aberto(bytes_de_texto(destino));
        // A destination that is missing is refused: there would be no backup in it to send.
        aberto.abre(platform::BackupStore::Missing::Refuse);
        saida = codigo_de_saida(
            envia_copia_externa(aberto, {bytes_de_texto(destino), nome->toStdString()}, interacao));
    } catch (const std::exception& erro) {
        terminal.erro << QString::fromUtf8(erro.what()) << u'\n' << Qt::flush;
    }
    // Runs after success and failure alike, and outside the block above, so `aberto` has already
    // been destroyed when the notice goes out.
    avisa_no_fim(interacao, [&] { return avisa_fim_da_execucao(bytes_de_texto(destino)); });
    return saida;
}

int listar(Terminal& terminal) {
    const std::vector<Instantaneo> instantaneos = ClienteRestic(repositorio()).lista();
    // An empty repository is an answer, not a failure: the text says so and the code is still 0.
    if (instantaneos.empty())
        terminal.saida << QStringLiteral("O repositório não tem nenhum backup desta máquina.\n");
    else
        terminal.saida << QStringLiteral("Backup      Momento do backup  Instantâneo\n");
    for (const Instantaneo& instantaneo : instantaneos) {
        // restic gives the moment with its offset; the operator reads it in the machine's time.
        const QDateTime momento =
            QDateTime::fromString(QString::fromStdString(instantaneo.momento), Qt::ISODateWithMs);
        // The widths keep the rows under the heading: 10 characters of date and 2 spaces make the
        // 12 before "Momento", then 16 of moment and 3 spaces make the 19 before "Instantâneo". A
        // moment that cannot be parsed is shown raw, cut to the same 16. An id shorter than 8
        // characters is shown whole.
        terminal.saida << QStringLiteral("%1  %2   %3%4\n")
                              .arg(QString::fromStdString(instantaneo.backup).leftJustified(10),
                                   momento.isValid()
                                       ? momento.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"))
                                       : QString::fromStdString(instantaneo.momento).left(16),
                                   QString::fromStdString(instantaneo.id.substr(0, 8)),
                                   instantaneo.incompleto ? QStringLiteral("  incompleto") : QString());
    }
    terminal.saida << Qt::flush;
    return Completo;
}

// The keep rules, run where the repository's full credential is (a head office): this
// installation's snapshots beyond them forgotten, and their space freed.
int manter(Terminal& terminal) {
    const ConfiguracaoExterna externa = configuracao_externa();
    ClienteRestic restic(repositorio());
    // Forgetting comes first: restic can free only data that no remaining snapshot uses. If it
    // raises, nothing is freed and externo reports the error.
    restic.esquece(externa.manter_diarios, externa.manter_mensais, true);
    restic.libera();
    terminal.saida << QStringLiteral(
                          "A cópia externa guarda agora, de cada máquina, os backups de %1 dias e %2 "
                          "meses; o espaço dos outros foi liberado.\n")
                          .arg(externa.manter_diarios)
                          .arg(externa.manter_mensais)
                   << Qt::flush;
    return Completo;
}

int restaurar_de_fora(const QString& data, const QString& para, Terminal& terminal) {
    // Made absolute so that a relative PASTA is resolved once, against the current folder, and the
    // messages show the full path.
    const std::filesystem::path pasta = std::filesystem::absolute(bytes_de_texto(para));
    std::error_code erro;
    // symlink_status does not follow a link, so a link whose target is gone also counts as
    // existing and is refused.
    if (std::filesystem::exists(std::filesystem::symlink_status(pasta, erro))) {
        terminal.erro << QStringLiteral(
                             "Já existe %1: a cópia externa é restaurada sempre numa pasta nova.\n")
                             .arg(entre_aspas(pasta))
                      << Qt::flush;
        return Falhou;
    }
    // The date may be typed with slashes or dots; the snapshot is looked up with dots.
    const Instantaneo trazido =
        ClienteRestic(repositorio()).restaura(QString(data).replace(u'/', u'.').toStdString(), pasta);
    // The files brought back stay in the folder; the text and code 1 tell that some are missing
    // from them.
    if (trazido.incompleto) {
        terminal.saida << QStringLiteral("O backup de %1 da cópia externa foi restaurado em %2, mas está "
                                         "incompleto: o restic não pôde ler alguns arquivos quando o enviou "
                                         "(veja no histórico da pasta de destino quais). Não há outro envio "
                                         "desse dia.\n")
                              .arg(data, entre_aspas(pasta))
                       << Qt::flush;
        return Incompleto;
    }
    terminal.saida << QStringLiteral("O backup de %1 da cópia externa foi restaurado em %2.\n")
                          .arg(data, entre_aspas(pasta))
                   << Qt::flush;
    return Completo;
}

} // namespace

int externo(const QString& destino, const QStringList& argumentos, const QString& para, Terminal& terminal,
            std::atomic<bool>& cancelar) {
    // value() gives an empty text for an argument that is not there: with no action all the tests
    // below fail and the usage is shown, and "enviar" with no date sends the newest complete
    // backup.
    const QString acao = argumentos.value(0);
    try {
        if (acao == u"enviar")
            return enviar(destino, argumentos.value(1), terminal, cancelar);
        if (acao == u"listar")
            return listar(terminal);
        if (acao == u"manter")
            return manter(terminal);
        if (acao == u"verificar") {
            InteracaoTerminal interacao(terminal, cancelar);
            return codigo_de_saida(confere_copia_externa(destino, QStringLiteral("100%"), interacao));
        }
        // Exactly one date and a target folder are required. Otherwise control falls out of the
        // block to the usage text, before the repository is touched.
        if (acao == u"restaurar" && argumentos.size() == 2 && !para.isEmpty())
            return restaurar_de_fora(argumentos.value(1), para, terminal);
    } catch (const std::exception& erro) {
        terminal.erro << QString::fromUtf8(erro.what()) << u'\n' << Qt::flush;
        return Falhou;
    }
    terminal.erro << QStringLiteral(
                         "Use externo enviar [DATA], externo listar, externo verificar, externo manter "
                         "ou externo restaurar DATA --para PASTA.\n")
                  << Qt::flush;
    return UsoIncorreto;
}

} // namespace cli
