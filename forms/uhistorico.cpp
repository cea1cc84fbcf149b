/*
 * Shows a destination's history as a table and starts actions on the backup that the chosen line
 * names. carrega reads the history on a worker thread, fills the cells and chooses a line; the
 * selection change then sets the buttons and the message below. What a line allows is worked out
 * from the table: linha gives the row, backup_da_linha the name, pasta_da_linha the folder on
 * disk, and motivo_sem_acao tells which of these is lacking. The constructor leaves the table
 * empty, so carrega has to run before there is a line to choose.
 */
#include "uhistorico.h"

#include "cabe_na_tela.h"
#include "numeros.h"
#include "relato_copia.h"
#include "restauracao_janela.h"
#include "store/backup_layout.h"
#include "store/backup_store.h"
#include "tratador.h"
#include "uespera.h"
#include "ui_uhistorico.h"
#include "verifica_backup.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QUrl>
#include <stdexcept>

namespace {

// The order is that of the columns on screen, and the header labels and tips in the constructor
// follow it by position. Colunas is the count, 11. Observacao has to stay the last real column,
// because carrega sizes those before it and the table stretches the last.
enum Coluna {
    Inicio,
    Fim,
    Resultado,
    Pasta,
    ArquivosCopiados,
    BytesCopiados,
    TamanhoTotal,
    ArquivosLigados,
    NaoCopiados,
    Alterados,
    Observacao,
    Colunas
};

// The item comes without an owner; the table takes it over in setItem. The tip repeats the text so
// that a narrow column does not hide it.
QTableWidgetItem* celula(const QString& texto, bool numero = false) {
    auto* item = new QTableWidgetItem(texto);
    item->setToolTip(texto);
    if (numero)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QTableWidgetItem* celula(std::uint64_t quantos) { return celula(numero(quantos), true); }

// A moment of the history in the operator's local time.
QString momento(std::int64_t segundos) {
    return QDateTime::fromSecsSinceEpoch(segundos).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

} // namespace

// The answer matters: false makes btabreClick report that the folder could not be opened.
std::function<bool(const QUrl&)> Tfrmhistorico::abre_pasta = [](const QUrl& pasta) {
    return QDesktopServices::openUrl(pasta);
};

Tfrmhistorico::Tfrmhistorico(QWidget* pai, const QString& destino_escolhido)
    : QDialog(pai), ui(std::make_unique<Ui::Tfrmhistorico>()), destino(destino_escolhido) {
    ui->setupUi(this);
    ui->lbldestino->setText(QStringLiteral("Backups em %1").arg(entre_aspas(destino.toStdString())));
    ui->tbhistorico->setColumnCount(Colunas);
    // This call creates the header items that the loop over the tips below needs; before it,
    // horizontalHeaderItem would return null.
    ui->tbhistorico->setHorizontalHeaderLabels(
        {QStringLiteral("Início"), QStringLiteral("Fim"), QStringLiteral("Resultado"),
         QStringLiteral("Pasta"), QStringLiteral("Arquivos copiados"), QStringLiteral("Dados novos"),
         QStringLiteral("Tamanho do backup"), QStringLiteral("Arquivos sem alteração"),
         QStringLiteral("Não copiados"), QStringLiteral("Mudaram durante a cópia"),
         QStringLiteral("Observação")});
    // The headers say in their tips what they count.
    const QStringList dicas{
        {},
        {},
        {},
        QStringLiteral("A pasta do backup"),
        QStringLiteral("Arquivos copiados nesta tentativa"),
        QStringLiteral("O que esta tentativa gravou de novo: no disco de backup, ou enviou à cópia externa"),
        QStringLiteral("O tamanho do backup inteiro: o que foi gravado e o que não mudou desde o anterior"),
        QStringLiteral(
            "Arquivos iguais aos do backup anterior: não foram copiados de novo, são compartilhados "
            "com ele sem ocupar o disco outra vez"),
        QStringLiteral("Itens da pasta de dados que não foram copiados"),
        QStringLiteral("Arquivos alterados enquanto eram copiados"),
        QStringLiteral("O erro de uma tentativa que falhou, ou o que uma verificação encontrou")};
    // dicas is indexed by column, so it needs an entry for each one, an empty one where there is
    // nothing to explain.
    for (int coluna = 0; coluna < Colunas; ++coluna)
        ui->tbhistorico->horizontalHeaderItem(coluna)->setToolTip(dicas[coluna]);
    ui->tbhistorico->verticalHeader()->hide();
    ui->tbhistorico->horizontalHeader()->setStretchLastSection(true);
    connect(ui->btfecha, &QPushButton::clicked, this, &QDialog::accept);
    conecta_tratador(ui->btverifica, &QPushButton::clicked, this, &Tfrmhistorico::btverificaClick);
    // The chosen line's message, whole, below the table, and why its buttons cannot act when
    // they cannot.
    connect(ui->tbhistorico, &QTableWidget::itemSelectionChanged, this, &Tfrmhistorico::mostra_escolhida);
    conecta_tratador(ui->btabre, &QPushButton::clicked, this, &Tfrmhistorico::btabreClick);
    conecta_tratador(ui->btrestaura, &QPushButton::clicked, this, &Tfrmhistorico::btrestauraClick);
    conecta_tratador(ui->btrestauraarquivos, &QPushButton::clicked, this,
                     &Tfrmhistorico::btrestauraarquivosClick);
    conecta_tratador(ui->btteste, &QPushButton::clicked, this, &Tfrmhistorico::bttesteClick);
    // No selection change has happened yet, so the buttons are set by hand: with no line chosen
    // they start disabled, with the reason in their tips.
    mostra_escolhida();
    cabe_na_tela(*this, pai);
}

Tfrmhistorico::~Tfrmhistorico() = default;

void Tfrmhistorico::carrega() {
    // The line chosen before stays chosen, as the history grows above it.
    const QStringList escolhida_antes = chave(linha());
    // Filled by the worker thread and read here only after espera has returned. A failed reading
    // is raised there, before the table is touched, so the lines already shown stay.
    platform::JournalReading historico;
    espera(this, QStringLiteral("Lendo o histórico…"),
           [&] { historico = platform::BackupStoreView(destino.toStdString()).ReadJournal(); });
    auto* tabela = ui->tbhistorico;
    // Emptying the table first also clears the selection. Were the rows kept, choosing the same
    // row number again would raise no selection change, and the message below would remain that of
    // the old line.
    tabela->setRowCount(0);
    tabela->setRowCount(static_cast<int>(historico.entries.size()));
    int linha = 0;
    // Walked from the end, so that the last entry of the journal becomes row 0.
    for (auto entrada = historico.entries.rbegin(); entrada != historico.entries.rend(); ++entrada, ++linha) {
        const auto texto = [](const std::string& valor) { return celula(QString::fromStdString(valor)); };
        tabela->setItem(linha, Inicio, celula(momento(entrada->start)));
        tabela->setItem(linha, Fim, celula(momento(entrada->end)));
        tabela->setItem(linha, Resultado, celula(QString::fromUtf8(platform::OutcomeText(entrada->outcome))));
        // The cell shows only the last part of the path, as "dia" for "/mnt/disco/dia", and the
        // tip has it whole. This text is also data: backup_da_linha reads the backup's name back
        // from it.
        auto* pasta = texto(std::filesystem::path(entrada->folder).filename().string());
        pasta->setToolTip(QString::fromStdString(entrada->folder));
        // A complete backup's line names the backup it made; a verification's, a restore's or an
        // off-site copy's names the backup it worked on. A backup attempt that did not end
        // complete names none, though it may share its day's name with an earlier one.
        const platform::JournalKind tipo = entrada->Kind();
        // A notice that did not reach its place names none either.
        pasta->setData(Qt::UserRole, tipo != platform::JournalKind::Notice &&
                                         (tipo != platform::JournalKind::Backup ||
                                          entrada->outcome == platform::JournalOutcome::Complete));
        tabela->setItem(linha, Pasta, pasta);
        // A copy's line: a backup's, a restore's or a sending's; not a check's.
        const bool copia = tipo == platform::JournalKind::Backup || tipo == platform::JournalKind::Restore ||
                           tipo == platform::JournalKind::OffsiteSending;
        tabela->setItem(linha, ArquivosCopiados, copia ? celula(entrada->files_copied) : celula(QString()));
        // A line to which a figure does not apply gets an empty cell, which keeps it apart from a
        // copy that counted zero.
        tabela->setItem(linha, BytesCopiados,
                        copia ? celula(tamanho(entrada->bytes_copied), true) : celula(QString()));
        // A sending to the off-site copy tells what it sent, not the backup's size.
        const bool backup_local =
            tipo == platform::JournalKind::Backup || tipo == platform::JournalKind::Restore;
        // The whole backup is what was written plus what is shared with the previous one: 200 MB
        // copied and 800 MB linked show as 1000 MB.
        tabela->setItem(linha, TamanhoTotal,
                        backup_local ? celula(tamanho(entrada->bytes_copied + entrada->bytes_linked), true)
                                     : celula(QString()));
        tabela->setItem(linha, ArquivosLigados, copia ? celula(entrada->files_linked) : celula(QString()));
        tabela->setItem(linha, NaoCopiados, backup_local ? celula(entrada->not_copied) : celula(QString()));
        tabela->setItem(linha, Alterados, backup_local ? celula(entrada->changed) : celula(QString()));
        tabela->setItem(linha, Observacao, texto(entrada->note));
    }
    // Every column as wide as its contents but the last, which takes the rest; its long texts
    // are in their tips.
    for (int coluna = 0; coluna < Observacao; ++coluna)
        tabela->resizeColumnToContents(coluna);
    // Both remarks can hold at once, when all the lines read were damaged; they are then joined by
    // a space. With neither, the label is hidden.
    QStringList observacoes;
    if (historico.entries.empty())
        observacoes << QStringLiteral("Nenhum backup foi tentado nesta pasta.");
    if (historico.skipped_lines > 0)
        observacoes
            << (historico.skipped_lines == 1
                    ? QStringLiteral("1 linha danificada do histórico, como a de uma queda no meio da "
                                     "gravação, foi deixada de fora.")
                    : QStringLiteral("%1 linhas danificadas do histórico, como a de uma queda no meio "
                                     "da gravação, foram deixadas de fora.")
                          .arg(historico.skipped_lines));
    ui->lblobservacao->setText(observacoes.join(u' '));
    ui->lblobservacao->setVisible(!observacoes.isEmpty());
    // Comes after the rows are filled, because it compares the text of their cells and its
    // selection change runs mostra_escolhida on them.
    escolhe(escolhida_antes);
}

// Chooses the line `antes` (its start, outcome and folder), or else the newest line of a backup
// still in the destination, or else the newest line.
void Tfrmhistorico::escolhe(const QStringList& antes) {
    auto* tabela = ui->tbhistorico;
    if (tabela->rowCount() == 0)
        return;
    int escolhida = -1;
    // The three choices share escolhida: each loop runs only while it is still -1. An empty key
    // means that no line was chosen before, and it matches nothing.
    for (int numero = 0; numero < tabela->rowCount() && escolhida < 0; ++numero)
        if (!antes.isEmpty() && chave(numero) == antes)
            escolhida = numero;
    // Rows run from the newest down and the disk is asked about each until one is found. If row 0
    // is a failed attempt and row 1 a backup still in place, row 1 is chosen.
    for (int numero = 0; numero < tabela->rowCount() && escolhida < 0; ++numero)
        if (!pasta_da_linha(numero).isEmpty())
            escolhida = numero;
    // With nothing found, -1 becomes 0, the newest line.
    tabela->selectRow(std::max(escolhida, 0));
}

// A row number does not last, since a new entry pushes row 0 down to row 1, so a line is known by
// these texts instead. Row -1 gives an empty list. The cells have to exist already, as carrega
// fills them for each row.
QStringList Tfrmhistorico::chave(int numero) const {
    QStringList partes;
    if (numero >= 0)
        for (const int coluna : {Inicio, Resultado, Pasta})
            partes << ui->tbhistorico->item(numero, coluna)->text();
    return partes;
}

// The tests go from the row to the name to the folder, each relying on the one before, so the
// sentence given is that of the first thing lacking.
QString Tfrmhistorico::motivo_sem_acao() const {
    if (linha() < 0)
        return QStringLiteral("Escolha na tabela a linha de um backup.");
    const QString nome = backup_da_linha(linha());
    if (nome.isEmpty())
        return QStringLiteral("Esta tentativa não terminou um backup completo: não há backup dela para "
                              "verificar, abrir ou restaurar. Escolha a linha de um backup completo.");
    if (pasta_da_linha(linha()).isEmpty())
        return QStringLiteral("O backup de %1 não está mais nesta pasta de destino: foi apagado ou "
                              "movido. Escolha a linha de outro backup.")
            .arg(nome);
    return {};
}

// Runs at each selection change, and once from the constructor. One reason serves the five
// buttons: when it is empty they are enabled and their old tips cleared.
void Tfrmhistorico::mostra_escolhida() {
    const QString motivo = motivo_sem_acao();
    for (auto* botao : {ui->btverifica, ui->btabre, ui->btrestaura, ui->btrestauraarquivos, ui->btteste}) {
        botao->setEnabled(motivo.isEmpty());
        botao->setToolTip(motivo);
    }
    // Asking for the Observacao column gives the index of the message cell itself in the chosen
    // row.
    const auto escolhidas = ui->tbhistorico->selectionModel()->selectedRows(Observacao);
    QStringList detalhe;
    if (!escolhidas.isEmpty() && !escolhidas.first().data().toString().isEmpty())
        detalhe << escolhidas.first().data().toString();
    // In an empty table there is no line to choose, so the request to choose one is left out.
    if (!motivo.isEmpty() && ui->tbhistorico->rowCount() > 0)
        detalhe << motivo;
    ui->lbldetalhe->setText(detalhe.join(u'\n'));
}

// Should several rows be selected, the first one returned counts.
int Tfrmhistorico::linha() const {
    const auto escolhidas = ui->tbhistorico->selectionModel()->selectedRows();
    return escolhidas.isEmpty() ? -1 : escolhidas.first().row();
}

// A name is given only when carrega flagged the line as naming a backup and the text also reads as
// a backup's date. A failed attempt that shares its day's name with a complete backup lacks the
// flag, so it gives nothing.
QString Tfrmhistorico::backup_da_linha(int numero) const {
    if (numero < 0)
        return {};
    const QTableWidgetItem* pasta = ui->tbhistorico->item(numero, Pasta);
    const QString nome = pasta->text();
    return pasta->data(Qt::UserRole).toBool() && platform::BackupDate(nome.toStdString()) ? nome : QString();
}

QString Tfrmhistorico::pasta_da_linha(int numero) const {
    const QString nome = backup_da_linha(numero);
    if (nome.isEmpty())
        return {};
    // Built from the destination open now, not from the path recorded in the history, so lines
    // written when the destination was at another path still find their backup. The disk is asked
    // at each call.
    const QString pasta = QDir(destino).filePath(nome);
    return QFileInfo(pasta).isDir() ? pasta : QString();
}

void Tfrmhistorico::btabreClick() {
    const QString pasta = pasta_da_linha(linha());
    // Looked up again at the click: the folder may have gone since the buttons were enabled, and
    // then nothing is opened.
    if (pasta.isEmpty())
        return;
    // fromLocalFile builds a proper file address even when the path has spaces or a "#".
    if (!abre_pasta(QUrl::fromLocalFile(pasta)))
        throw std::runtime_error(
            QStringLiteral(
                "Não foi possível abrir «%1»: o sistema não tem um gerenciador de arquivos para pastas.")
                .arg(pasta)
                .toStdString());
}

void Tfrmhistorico::btverificaClick() {
    // The name is copied out before the work starts, so it does not depend on the table, which
    // carrega rebuilds afterwards.
    const QString nome = backup_da_linha(linha());
    if (nome.isEmpty())
        return;
    verifica_backup(this, destino, nome);
    // Brings in the line of this verification, while the line chosen before stays chosen. If the
    // verification throws, the table is left as it was.
    carrega();
}

void Tfrmhistorico::btrestauraClick() {
    const QString nome = backup_da_linha(linha());
    if (nome.isEmpty())
        return;
    restaura_na_janela(this, destino, nome);
    // The restore has its own line in the history, shown by this new reading.
    carrega();
}

void Tfrmhistorico::btrestauraarquivosClick() {
    const QString nome = backup_da_linha(linha());
    if (nome.isEmpty())
        return;
    // Same name as for a whole restore, but which files to bring back is settled inside this call,
    // not from the table.
    restaura_arquivos_na_janela(this, destino, nome);
    carrega();
}

void Tfrmhistorico::bttesteClick() {
    const QString nome = backup_da_linha(linha());
    if (nome.isEmpty())
        return;
    testa_restauracao_na_janela(this, destino, nome);
    // Read again after the test as after the other actions, so the table shows the history as it
    // now stands.
    carrega();
}
