/*
 * Lets the operator pick files and folders of one backup from a searchable tree and hands the
 * choice back as sorted paths. The constructor sets up the tree model once. The search box filters
 * it, and a chosen folder then yields the files that still show below it. Changes of search or
 * selection run one refresh of the count and the buttons. The dialog closes accepted in two ways,
 * with the chosen paths or with a backup and file kept in versao_, so a caller looks at versao()
 * to tell them apart.
 */
#include "uarquivos.h"

#include "arvore_do_backup.h"
#include "cabe_na_tela.h"
#include "numeros.h"
#include "tratador.h"
#include "ui_uarquivos.h"

#include <QHeaderView>
#include <QPushButton>
#include <algorithm>

namespace {

// The files below a row of the tree, as it shows them.
void arquivos_de(const QAbstractItemModel& modelo, const QModelIndex& item, std::vector<std::string>& nomes) {
    // A file row ends the descent. A folder adds no path of its own, so one with no files showing
    // yields nothing.
    if (item.data(ArvoreDoBackup::PapelArquivo).toBool()) {
        nomes.push_back(item.data(ArvoreDoBackup::PapelCaminho).toString().toStdString());
        return;
    }
    for (int linha = 0; linha < modelo.rowCount(item); ++linha)
        arquivos_de(modelo, modelo.index(linha, 0, item), nomes);
}

} // namespace

Tfrmarquivos::Tfrmarquivos(QWidget* pai, const QString& backup,
                           const std::vector<platform::BackupStoreView::ListedFile>& arquivos)
    : QDialog(pai), ui(std::make_unique<Ui::Tfrmarquivos>()), arvore(new ArvoreDoBackup(arquivos, this)) {
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Restaurar arquivos do backup de %1").arg(backup));
    ui->tvarquivos->setModel(arvore);
    ui->tvarquivos->sortByColumn(ArvoreDoBackup::Nome, Qt::AscendingOrder);
    // The spare width goes to the name column, not to the last one as a tree header does by
    // default.
    ui->tvarquivos->header()->setStretchLastSection(false);
    ui->tvarquivos->header()->setSectionResizeMode(ArvoreDoBackup::Nome, QHeaderView::Stretch);
    for (const int coluna : {ArvoreDoBackup::Tamanho, ArvoreDoBackup::Modificado})
        ui->tvarquivos->header()->setSectionResizeMode(coluna, QHeaderView::ResizeToContents);
    ui->botoes->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Restaurar…"));
    ui->botoes->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
    // ActionRole neither accepts nor rejects the dialog, so the click reaches only btversoesClick.
    btversoes = ui->botoes->addButton(QStringLiteral("&Versões…"), QDialogButtonBox::ActionRole);
    btversoes->setObjectName(QStringLiteral("btversoes"));
    btversoes->setAccessibleDescription(QStringLiteral("Mostra os dias em que o arquivo escolhido mudou, nos "
                                                       "backups desta pasta, para restaurar um deles."));
    conecta_tratador(btversoes, &QPushButton::clicked, this, &Tfrmarquivos::btversoesClick);
    connect(ui->edtprocura, &QLineEdit::textChanged, this, [this](const QString& texto) {
        arvore->setFilterFixedString(texto);
        // What the search finds is shown, in its folders.
        if (!texto.isEmpty())
            ui->tvarquivos->expandAll();
        // The filter changes what a chosen folder yields even when the selection stays the same,
        // so the count is renewed here too.
        atualiza_contagem();
    });
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(ui->tvarquivos->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Tfrmarquivos::atualiza_contagem);
    connect(ui->botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    atualiza_contagem();
    cabe_na_tela(*this, pai);
}

Tfrmarquivos::~Tfrmarquivos() = default;

std::vector<std::string> Tfrmarquivos::escolhidos() const {
    std::vector<std::string> nomes;
    for (const QModelIndex& linha : ui->tvarquivos->selectionModel()->selectedRows())
        arquivos_de(*arvore, linha, nomes);
    // A folder chosen together with a file inside it gives that file twice. unique drops only
    // neighbouring equals, hence the sort before it.
    std::sort(nomes.begin(), nomes.end());
    nomes.erase(std::unique(nomes.begin(), nomes.end()), nomes.end());
    return nomes;
}

void Tfrmarquivos::btversoesClick() {
    const auto linhas = ui->tvarquivos->selectionModel()->selectedRows();
    // An empty std::function throws when called, so the callback is tested along with the
    // selection.
    if (linhas.size() != 1 || !linhas.first().data(ArvoreDoBackup::PapelArquivo).toBool() || !escolhe_versao)
        return;
    const std::string arquivo = linhas.first().data(ArvoreDoBackup::PapelCaminho).toString().toStdString();
    // When the operator gives up, the dialog stays open with its selection and versao_ stays
    // unset.
    if (const std::optional<QString> backup = escolhe_versao(arquivo)) {
        versao_.emplace(*backup, arquivo);
        accept();
    }
}

void Tfrmarquivos::atualiza_contagem() {
    const std::vector<std::string> escolha = escolhidos();
    ui->lblcontagem->setText(QStringLiteral("%1; %2").arg(
        contagem(static_cast<std::uint64_t>(arvore->arquivos()), QStringLiteral("arquivo no backup"),
                 QStringLiteral("arquivos no backup")),
        contagem(static_cast<std::uint64_t>(escolha.size()), QStringLiteral("escolhido"),
                 QStringLiteral("escolhidos"))));
    // Files count here, not rows: a chosen folder that shows no file leaves the button disabled.
    ui->botoes->button(QDialogButtonBox::Ok)->setEnabled(!escolha.empty());
    const auto linhas = ui->tvarquivos->selectionModel()->selectedRows();
    const bool um_arquivo = linhas.size() == 1 && linhas.first().data(ArvoreDoBackup::PapelArquivo).toBool();
    btversoes->setEnabled(um_arquivo);
    btversoes->setToolTip(
        um_arquivo ? QString()
                   : QStringLiteral("Escolha um arquivo (não uma pasta) para ver as suas versões."));
}
