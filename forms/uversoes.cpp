/*
 * Builds in code a dialog that lists the versions of one file and gives back the backup holding
 * the chosen one. The constructor fills one table row for each entry of its own copy of the list,
 * in the same order. `escolhida` relies on that order, turning the selected row straight into an
 * index, so the table must not be sorted or have rows moved.
 */
#include "uversoes.h"

#include "cabe_na_tela.h"
#include "numeros.h"

#include <QDate>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

Tfrmversoes::Tfrmversoes(QWidget* pai, const std::string& arquivo, const std::vector<VersaoArquivo>& versoes)
    : QDialog(pai), tabela(new QTableWidget(static_cast<int>(versoes.size()), 3, this)), versoes_(versoes) {
    setObjectName(QStringLiteral("frmversoes"));
    const QString nome = QString::fromStdString(arquivo);
    setWindowTitle(QStringLiteral("Versões de %1").arg(nome));
    // The file's path on a line of its own, shortened in the middle to the window's width (the
    // whole of it in the tip): a long path has no space to wrap at.
    auto* caminho = new QLabel(this);
    caminho->setObjectName(QStringLiteral("lblarquivo"));
    caminho->setTextFormat(Qt::PlainText);
    // The 480 pixels stay below the 520 the window is given further down, leaving room for the
    // margins.
    caminho->setText(caminho->fontMetrics().elidedText(nome, Qt::ElideMiddle, 480));
    caminho->setToolTip(nome);
    auto* explica = new QLabel(
        versoes.empty()
            ? QStringLiteral("Nenhum backup desta pasta tem este arquivo.")
            : QStringLiteral("Os dias em que este arquivo mudou, o mais novo primeiro. Escolha o que "
                             "restaurar: ele será conferido com a lista de checksums daquele backup e "
                             "copiado para uma pasta nova; a pasta de dados não é alterada."),
        this);
    explica->setWordWrap(true);
    explica->setTextFormat(Qt::PlainText);
    tabela->setObjectName(QStringLiteral("tbversoes"));
    tabela->setAccessibleName(QStringLiteral("Versões do arquivo"));
    tabela->setHorizontalHeaderLabels(
        {QStringLiteral("Backup de"), QStringLiteral("Tamanho"), QStringLiteral("Modificado")});
    tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabela->setSelectionMode(QAbstractItemView::SingleSelection);
    tabela->verticalHeader()->hide();
    tabela->horizontalHeader()->setStretchLastSection(true);
    for (int linha = 0; linha < tabela->rowCount(); ++linha) {
        const VersaoArquivo& versao = versoes_[static_cast<std::size_t>(linha)];
        // A backup's name is its date: `05.03.2024` is parsed here and shown as `05/03/2024`. A
        // name that does not parse gives an invalid date, whose text is empty, and the row is
        // still listed.
        const QDate dia =
            QDate::fromString(QString::fromStdString(versao.backup), QStringLiteral("dd.MM.yyyy"));
        // The modification time is kept in seconds since the epoch and shown in the machine's
        // local time.
        const QStringList textos{
            dia.toString(QStringLiteral("dd/MM/yyyy")), tamanho(versao.tamanho),
            QDateTime::fromSecsSinceEpoch(versao.modificado).toString(QStringLiteral("dd/MM/yyyy HH:mm"))};
        // The table takes ownership of the items.
        for (int coluna = 0; coluna < 3; ++coluna)
            tabela->setItem(linha, coluna, new QTableWidgetItem(textos[coluna]));
        tabela->item(linha, 1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Done after the filling, since the widths are taken from the contents.
    tabela->resizeColumnsToContents();
    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    botoes->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Restaurar esta versão…"));
    botoes->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
    // With an empty list there is no row to choose, so only cancelling is left.
    botoes->button(QDialogButtonBox::Ok)->setEnabled(!versoes.empty());
    connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* disposicao = new QVBoxLayout(this);
    disposicao->addWidget(caminho);
    disposicao->addWidget(explica);
    disposicao->addWidget(tabela);
    disposicao->addWidget(botoes);
    resize(520, 320);
    // The newest version starts out selected, so accepting at once already has a choice.
    if (!versoes.empty())
        tabela->selectRow(0);
    tabela->setFocus();
    cabe_na_tela(*this, pai);
}

// Returns the backup's name as received, not the date as displayed, or an empty string when no row
// is selected. The selection outlives a cancel, so a name returned here does not mean the operator
// accepted; the dialog's result tells that.
QString Tfrmversoes::escolhida() const {
    const auto linhas = tabela->selectionModel()->selectedRows();
    return linhas.isEmpty()
               ? QString()
               : QString::fromStdString(versoes_[static_cast<std::size_t>(linhas.first().row())].backup);
}
