// Shows a window of the backups over the main window, on a destination it makes itself (three days
// of backups of a small data folder, the last one sent off-site), for looking at on a screen:
//   mostra_janelas historico | arvore | arquivos | principal
// "arvore" shows the restore tree, "arquivos" the same with the versions of a file over it; "principal", the
// main window with the status lines and the schedule of a nightly backup due tonight at 22:00.
#include "aplicacao.h"
#include "apoio/arvore.h"
#include "apoio/operacoes_com_falhas.h"
#include "apoio/servico_de_teste.h"
#include "store/backup_store.h"
#include "uarquivos.h"
#include "uhistorico.h"
#include "uprinc.h"
#include "uversoes.h"
#include "versoes_arquivo.h"

#include <QDateTime>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

namespace {

// A day's backup as the copy makes it, and its line in the history.
void backup_do_dia(const QString& dados, const QString& destino, const QDate& dia, const QByteArray& tabela) {
    grava_arquivo(dados + QStringLiteral("/clientes.dat"), tabela,
                  QDateTime(dia, QTime(18, 0)).toSecsSinceEpoch());
    // No hook is set and `clona` stays false, so these are the real operations without block
    // sharing; with an empty answer list, a question about a file is answered Cancel.
    OperacoesComFalhas operacoes;
    RespostasProntas perguntas;
    std::atomic<bool> cancelar{false};
    Copia saida;
    const QString nome = dia.toString(QStringLiteral("dd.MM.yyyy"));
    copia_pasta(saida, dados, destino + u'/' + nome, operacoes, perguntas, cancelar);
    platform::JournalEntry linha;
    linha.start = QDateTime(dia, QTime(22, 0)).toSecsSinceEpoch();
    // 95 seconds: the run reads 22:00:00 to 22:01:35, ending before the off-site line that main
    // starts at 22:02.
    linha.end = linha.start + 95;
    linha.outcome = platform::JournalOutcome::Complete;
    linha.folder = (destino + u'/' + nome).toStdString();
    linha.files_copied = saida.resultado.totals.files_copied;
    linha.bytes_copied = saida.resultado.totals.bytes_copied;
    linha.files_linked = saida.resultado.totals.files_linked;
    linha.bytes_linked = saida.resultado.totals.bytes_linked;
    linha.backup_id = saida.resultado.backup_id;
    platform::BackupStoreView vista(destino.toStdString());
    vista.Append(linha);
}

} // namespace

int main(int argc, char* argv[]) {
    Aplicacao aplicacao(argc, argv);
    const QString janela = QCoreApplication::arguments().value(1);
    aplicacao.defineTitulo(QStringLiteral("Gerenciador de BACKUP"));
    QTemporaryDir area;
    const QString dados = area.filePath(QStringLiteral("dados"));
    const QString destino = area.filePath(QStringLiteral("backup_dados"));
    // Plain text order puts these as n1, n10, n2 and numeric order as n1, n2, n10, so the list on
    // screen tells which one is in use.
    for (const char* nome : {"n2.dat", "n10.dat", "n1.dat", "vendas/2026/11.dat", "vendas/2026/12.dat"})
        grava_arquivo(dados + u'/' + QString::fromLatin1(nome), QByteArray(4096, 'x'));
    // Read once, so the folder names, the history lines and the day looked up later agree even if
    // midnight passes meanwhile.
    const QDate hoje = QDate::currentDate();
    // Oldest first, so each copy finds the earlier days already in the destination. The first two
    // days hold the same 300000 bytes and the third 420000 different ones, which gives
    // clientes.dat both an unchanged and a changed day.
    backup_do_dia(dados, destino, hoje.addDays(-2), QByteArray(300000, 'a'));
    backup_do_dia(dados, destino, hoje.addDays(-1), QByteArray(300000, 'a'));
    backup_do_dia(dados, destino, hoje, QByteArray(420000, 'b'));
    // Nothing is sent: this only adds a history line with set figures, from 22:02:00 to 22:02:40,
    // naming today's folder.
    platform::JournalEntry envio;
    envio.start = QDateTime(hoje, QTime(22, 2)).toSecsSinceEpoch();
    envio.end = envio.start + 40;
    envio.outcome = platform::JournalOutcome::OffsiteSent;
    envio.folder = (destino + u'/' + hoje.toString(QStringLiteral("dd.MM.yyyy"))).toStdString();
    envio.files_copied = 1;
    envio.bytes_copied = 5200;
    envio.note = "instantâneo 1a2b3c4d enviado para sftp:loja@matriz:/backups";
    platform::BackupStoreView(destino.toStdString()).Append(envio);

    // Here to supply the schedule, not to run units: with an empty installation folder the child's
    // chdir fails, and a unit started from this window ends with code 127.
    ServicoDeTeste servico({}, {}, {});
    AgendaDoBackup agenda;
    agenda.ligada = true;
    agenda.calendario = QStringLiteral("*-*-* 22:00:00");
    // At 21:59 this gives today at 22:00; from 22:00:00 on it gives tomorrow, so the next run
    // shown is not already past.
    agenda.proxima = QDateTime(hoje.addDays(QTime::currentTime() >= QTime(22, 0) ? 1 : 0), QTime(22, 0));
    servico.define_agenda(agenda);
    // Passes the address of a local, which has to stay alive while the window uses it.
    define_unidades_do_servico(&servico);

    aplicacao.criaJanelaPrincipal();
    frmprinc->findChild<QLineEdit*>(QStringLiteral("edtdestino"))->setText(destino);
    // Held in main so the windows outlive the timer callback; `por_cima` is declared last and so
    // destroyed first, before the window it was built over.
    std::unique_ptr<QWidget> mostrada;
    std::unique_ptr<QWidget> por_cima;
    QTimer::singleShot(800, [&] {
        // "principal", like a missing or unknown word, matches no branch: both pointers stay empty
        // and the main window shows alone.
        if (janela == u"historico") {
            auto historico = std::make_unique<Tfrmhistorico>(frmprinc, destino);
            historico->carrega();
            mostrada = std::move(historico);
        } else if (janela == u"arquivos" || janela == u"arvore") {
            const platform::BackupStoreView vista(destino.toStdString());
            const std::string dia = hoje.toString(QStringLiteral("dd.MM.yyyy")).toStdString();
            auto arquivos = std::make_unique<Tfrmarquivos>(frmprinc, QString::fromStdString(dia),
                                                           vista.ListedFilesWithFacts(dia));
            arquivos->findChild<QTreeView*>(QStringLiteral("tvarquivos"))->expandAll();
            arquivos->show();
            if (janela == u"arquivos")
                por_cima = std::make_unique<Tfrmversoes>(arquivos.get(), "clientes.dat",
                                                         versoes_do_arquivo(vista, "clientes.dat"));
            // Moving the unique_ptr leaves the window where it is, so the pointer already given to
            // Tfrmversoes stays valid.
            mostrada = std::move(arquivos);
        }
        if (mostrada)
            mostrada->show();
        if (por_cima)
            por_cima->show();
    });
    aplicacao.mostraJanelaPrincipal();
    return aplicacao.executa();
}
