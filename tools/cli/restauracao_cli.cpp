/*
 * Carries out the restore commands: the data folder or chosen files of a backup, the server's
 * database into a new one, and the trial restore. Each works out which backup is meant, reads from
 * the installation what it needs, and leaves the work itself to the shared restore functions. A
 * failure to open the installation arrives as an exception, whose message is printed and which
 * ends the command with Falhou. The whole restore and the trial close the installation's module
 * before the work starts; the database restore keeps it open throughout.
 */
#include "caminho_em_bytes.h"
#include "cli.h"
#include "configuracao_sistema.h"
#include "interacao_terminal.h"
#include "numeros.h"
#include "passos_backup.h"
#include "restauracao.h"
#include "restauracao_banco.h"
#include "senhas_tabelas.h"
#include "store/backup_store.h"
#include "teste_restauracao.h"
#include "udm.h"

#include <QDateTime>
#include <QRegularExpression>

namespace cli {
namespace {

// What the settings table alone says the restore brings back into; it is closed again before the
// restore starts.
PedidoRestauracao pedido_para(const QString& destino, const QString& nome) {
    // Destroyed on return, so the request handed back must hold nothing that refers to it.
    Tdm modulo;
    modulo.Loaded();
    modulo.abre_tabela_path();
    return pedido_de_restauracao(modulo, {bytes_de_texto(destino), nome.toStdString()});
}

} // namespace

int restaurar(const QString& destino, const QString& data, bool sim, const QStringList& arquivos,
              const QString& para, platform::FileOperations& operacoes, Terminal& terminal,
              std::atomic<bool>& cancelar) {
    int codigo = Completo;
    // Without a name there is nothing to restore, and `codigo` is then the command's exit code.
    const auto nome = backup_pedido(destino, data, terminal, codigo);
    if (!nome)
        return codigo;
    // A file of the backup that cannot be read is named among what the restore could not copy.
    InteracaoTerminal interacao(terminal, cancelar, platform::FileErrorAnswer::Skip);
    // Chosen files go to a folder of their own, so this path neither opens the settings table nor
    // looks at `sim`.
    if (!arquivos.isEmpty()) {
        std::vector<std::string> escolhidos;
        // The paths are relative to the backup: "/dados/clientes/" becomes "dados/clientes". A
        // leading slash would make the path absolute, and std::filesystem drops the folder in
        // front when it joins an absolute path to it.
        for (const QString& arquivo : arquivos)
            escolhidos.push_back(
                bytes_de_texto(QString(arquivo).remove(QRegularExpression(QStringLiteral("^/+|/+$")))));
        return codigo_de_saida(restaura_arquivos({bytes_de_texto(destino), nome->toStdString()}, escolhidos,
                                                 para, operacoes, interacao));
    }
    PedidoRestauracao pedido;
    try {
        pedido = pedido_para(destino, *nome);
    } catch (const std::exception& erro) {
        terminal.erro << QString::fromUtf8(erro.what()) << u'\n' << Qt::flush;
        return Falhou;
    }
    // The confirmation is answered beforehand by --sim. Without it the answer is no, and the
    // command says what it would do and changes nothing.
    interacao.responde(sim);
    return codigo_de_saida(restaura_backup(pedido, operacoes, interacao));
}

// The date does not go through backup_pedido as in the other commands, so there is no falling back
// to the newest backup: `programa` demands it. "01/02/2024" is turned into "01.02.2024", the form
// of the folders' names.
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
        terminal.saida << restaura_banco(*origem.banco, bytes_de_texto(destino),
                                         QString(data).replace(u'/', u'.').toStdString(), novo.toStdString())
                       << u'\n' << Qt::flush;
        return Completo;
    } catch (const std::exception& erro) {
        terminal.erro << QString::fromUtf8(erro.what()) << u'\n' << Qt::flush;
        return Falhou;
    }
}

int testar_restauracao(const QString& destino, const QString& data, bool se_devido,
                       platform::FileOperations& arquivos, Terminal& terminal, std::atomic<bool>& cancelar) {
    if (se_devido) {
        // Zero turns off only the scheduled tests; the command without --se-devido still runs one.
        const int periodo = dias_entre_testes();
        if (periodo == 0) {
            terminal.saida << QStringLiteral(
                                  "Os testes de restauração estão desligados ([teste] a_cada_dias = 0).\n")
                           << Qt::flush;
            return Completo;
        }
        const platform::BackupStatus estado = platform::BackupStoreView(bytes_de_texto(destino)).Status();
        // With no test on record there is no age to compare, and the test is due.
        if (estado.last_restore_test) {
            const QDateTime feito = QDateTime::fromSecsSinceEpoch(estado.last_restore_test->end);
            // daysTo counts midnights passed, not spans of 24 hours: from 23:50 to 00:10 is one
            // day. With a period of 7, an age of 5 stops here and announces 2 days, and an age of
            // 7 goes on to the test. The difference shown is at least 1, so its conversion to
            // unsigned cannot wrap.
            const qint64 idade = feito.daysTo(QDateTime::currentDateTime());
            if (idade < periodo) {
                terminal.saida << QStringLiteral(
                                      "O último teste de restauração, de %1, está em dia: o próximo é "
                                      "daqui a %2.\n")
                                      .arg(feito.toString(QStringLiteral("dd/MM/yyyy")),
                                           contagem(static_cast<std::uint64_t>(periodo - idade),
                                                    QStringLiteral("dia"), QStringLiteral("dias")))
                               << Qt::flush;
                return Completo;
            }
        }
    }
    int codigo = Completo;
    const auto nome = backup_pedido(destino, data, terminal, codigo);
    if (!nome)
        return codigo;
    // The installation says whether it keeps its data on a server, whose dump is then tested too;
    // a server out of reach stops the test rather than leave the dump untested.
    std::optional<BancoDoServidor> banco;
    // Only `banco` leaves this block; the module is closed by the time the test begins.
    try {
        Tdm modulo;
        modulo.Loaded();
        modulo.DataModuleCreate();
        banco = origem_do_backup(modulo).banco;
    } catch (const std::exception& erro) {
        terminal.erro << QString::fromUtf8(erro.what()) << u'\n' << Qt::flush;
        return Falhou;
    }
    // A file of the backup that cannot be read fails the test, as it would fail the restore.
    InteracaoTerminal interacao(terminal, cancelar, platform::FileErrorAnswer::Skip);
    return codigo_de_saida(testa_restauracao({bytes_de_texto(destino), nome->toStdString()}, senhas_tabelas(),
                                             banco, arquivos, interacao));
}

} // namespace cli
