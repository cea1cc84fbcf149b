/*
 * Reports on the backups at a destination: its state, metrics and history, and the check of one
 * backup. No state is kept between commands; what they need is read from the destination and the
 * settings on each call and turned into text and an exit code of Saida. estado and backup_pedido
 * first run poe_em_ordem, since both look at the newest backup, while historico and metricas read
 * what is there without it. Reports go to `saida` and failures to `erro`, so a report can be piped
 * alone.
 */
#include "avisos_da_execucao.h"
#include "caminho_em_bytes.h"
#include "cli.h"
#include "configuracao_sistema.h"
#include "estado_destino.h"
#include "interacao_terminal.h"
#include "linha_progresso.h"
#include "numeros.h"
#include "passos_backup.h"
#include "posix/byte_size.h"
#include "posix/system_reason.h"
#include "relato_copia.h"
#include "sequencia_backup.h"
#include "store/backup_layout.h"
#include "store/backup_store.h"
#include "tabela_historico.h"

#include <QDateTime>
#include <QFile>

namespace cli {
namespace {

QString texto(const std::string& valor) { return QString::fromStdString(valor); }

// What an interrupted backup left half-swapped is put in order first, as a backup would, so the
// newest backup is found with its records. Another run holding the destination does it itself.
void poe_em_ordem(const QString& destino) {
    // Best effort: a failed recovery must not keep the command from reading what is there, so the
    // exception ends here.
    try {
        platform::RecoverBackups(bytes_de_texto(destino));
    } catch (const std::exception&) {
    }
}

} // namespace

int estado(const QString& destino, Terminal& terminal) {
    poe_em_ordem(destino);
    const TextoEstado texto_linha =
        texto_estado(platform::BackupStoreView(bytes_de_texto(destino))
                         .Status(bytes_de_texto(dados_para_o_estado(nullptr))),
                     QDateTime::currentDateTime(), dias_para_aviso(),
                     !configuracao_externa().repositorio.isEmpty(), dias_entre_testes());
    terminal.saida << texto_linha.linha_inteira() << u'\n' << Qt::flush;
    // The alert is told by the exit code too, so a monitoring script need not parse the line: 1 in
    // alert, 0 otherwise.
    return texto_linha.em_alerta() ? Incompleto : Completo;
}

int metricas(const QString& destino, Terminal& terminal) {
    const QString falha = atualiza_metricas(
        bytes_de_texto(destino), platform::BackupStoreView(bytes_de_texto(destino)).Status(), true);
    // An empty text means the metrics were written; else it is the reason, shown to the operator.
    if (falha.isEmpty())
        return Completo;
    terminal.erro << QStringLiteral("As métricas não foram gravadas: %1\n").arg(falha) << Qt::flush;
    return Falhou;
}

int historico(const QString& destino, bool tsv, Terminal& terminal) {
    const std::filesystem::path arquivo = platform::JournalFile(bytes_de_texto(destino));
    if (tsv) { // the file as it is, for scripts and spreadsheets
        QFile historico(QString::fromStdString(arquivo.string()));
        if (!historico.open(QIODevice::ReadOnly)) {
            terminal.erro << QStringLiteral("O histórico %1 não pode ser lido: %2.\n")
                                 .arg(entre_aspas(arquivo), historico.errorString())
                          << Qt::flush;
            return Falhou;
        }
        // Nothing is parsed on this path, so lines that the table would leave out as damaged are
        // still printed and no warning about them follows.
        terminal.saida << QString::fromUtf8(historico.readAll()) << Qt::flush;
        return Completo;
    }
    platform::JournalReading lido;
    try {
        lido = platform::BackupStoreView(bytes_de_texto(destino)).ReadJournal();
    } catch (const std::system_error& erro) {
        // Only a system error is told here; an exception of another type goes on to the caller.
        terminal.erro << QStringLiteral("O histórico %1 não pode ser lido: %2.\n")
                             .arg(entre_aspas(arquivo), texto(platform::SystemReason(erro)))
                      << Qt::flush;
        return Falhou;
    }
    // Fitted to a terminal's width; into a pipe or a file, each line whole, for grep and the like.
    constexpr int sem_limite = 100000;
    terminal.saida << tabela_do_historico(lido.entries,
                                          terminal.interativo ? largura_do_terminal() : sem_limite)
                   << Qt::flush;
    // The warning goes to the error output, apart from the table, and the exit code stays 0: the
    // lines that could be read were shown.
    if (lido.skipped_lines > 0)
        terminal.erro << (lido.skipped_lines == 1
                              ? QStringLiteral("1 linha danificada do histórico foi deixada de fora.\n")
                              : QStringLiteral("%1 linhas danificadas do histórico foram deixadas de fora.\n")
                                    .arg(numero(lido.skipped_lines)))
                      << Qt::flush;
    return Completo;
}

std::optional<QString> backup_pedido(const QString& destino, const QString& data, Terminal& terminal,
                                     int& codigo) {
    poe_em_ordem(destino);
    // Both date forms become the one that names the folder: dd/mm/aaaa turns into dd.mm.aaaa. An
    // empty date stays empty and asks for the newest backup.
    QString nome = QString(data).replace(u'/', u'.');
    if (nome.isEmpty()) {
        nome = texto(platform::BackupStoreView(bytes_de_texto(destino)).Status().newest);
        if (nome.isEmpty()) {
            terminal.erro
                << QStringLiteral("Não há backup completo em %1.\n").arg(entre_aspas(bytes_de_texto(destino)))
                << Qt::flush;
            codigo = Falhou;
            return std::nullopt;
        }
    } else if (!platform::BackupDate(nome.toStdString())) {
        // The date is quoted as typed, not as rewritten above. Only its form is checked here, not
        // whether such a backup exists.
        terminal.erro << QStringLiteral("%1 não é a data de um backup (dd.mm.aaaa).\n")
                             .arg(entre_aspas(bytes_de_texto(data)))
                      << QStringLiteral("Use --ajuda para ver os comandos.\n") << Qt::flush;
        codigo = UsoIncorreto;
        return std::nullopt;
    }
    return nome;
}

int verificar(const QString& destino, const QString& data, Terminal& terminal, std::atomic<bool>& cancelar) {
    // backup_pedido sets the code only when it returns nothing, so this first value is never what
    // a failed lookup returns.
    int codigo = Completo;
    const auto nome = backup_pedido(destino, data, terminal, codigo);
    if (!nome)
        return codigo;
    InteracaoTerminal interacao(terminal, cancelar);
    return codigo_de_saida(confere_backup({bytes_de_texto(destino), nome->toStdString()}, interacao));
}

} // namespace cli
