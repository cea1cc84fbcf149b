/*
 * Lists a backup's files in a dialog that narrows them by typed text and hands back the selected
 * ones. The names go into a string list model, a filtering proxy stands between it and the view,
 * and every change of search text or selection refreshes the count and the confirm button. The
 * caller reads the selection through escolhidos().
 */
#include "uarquivos.h"

#include "cabe_na_tela.h"
#include "numeros.h"
#include "ui_uarquivos.h"

#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStringListModel>

Tfrmarquivos::Tfrmarquivos(QWidget* pai, const QString& backup, const std::vector<std::string>& arquivos)
    : QDialog(pai), ui(std::make_unique<Ui::Tfrmarquivos>()), lista(new QStringListModel(this)),
      filtro(new QSortFilterProxyModel(this)) {
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Restaurar arquivos do backup de %1").arg(backup));
    QStringList nomes;
    nomes.reserve(static_cast<qsizetype>(arquivos.size()));
    for (const std::string& arquivo : arquivos)
        nomes << QString::fromStdString(arquivo);
    lista->setStringList(nomes);
    filtro->setSourceModel(lista);
    filtro->setFilterCaseSensitivity(Qt::CaseInsensitive);
    ui->lvarquivos->setModel(filtro);
    ui->botoes->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Restaurar…"));
    ui->botoes->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancelar"));
    connect(ui->edtprocura, &QLineEdit::textChanged, this, [this](const QString& texto) {
        filtro->setFilterFixedString(texto);
        // Filtering changes how many rows show even when the selection stays the same, so the
        // selection signal alone would leave the count stale.
        atualiza_contagem();
    });
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would stay on the old one.
    connect(ui->lvarquivos->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Tfrmarquivos::atualiza_contagem);
    connect(ui->botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    atualiza_contagem();
    cabe_na_tela(*this, pai);
}

Tfrmarquivos::~Tfrmarquivos() = default;

std::vector<std::string> Tfrmarquivos::escolhidos() const {
    std::vector<std::string> nomes;
    for (const QModelIndex& linha : ui->lvarquivos->selectionModel()->selectedRows())
        nomes.push_back(linha.data().toString().toStdString());
    // Selected rows come in selection order, so sorting makes the result independent of how the
    // operator clicked.
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

void Tfrmarquivos::atualiza_contagem() {
    const auto escolhidas =
        static_cast<std::uint64_t>(ui->lvarquivos->selectionModel()->selectedRows().size());
    ui->lblcontagem->setText(
        QStringLiteral("%1 de %2; %3")
            .arg(numero(static_cast<std::uint64_t>(filtro->rowCount())),
                 contagem(static_cast<std::uint64_t>(lista->rowCount()), QStringLiteral("arquivo"),
                          QStringLiteral("arquivos")),
                 contagem(escolhidas, QStringLiteral("escolhido"), QStringLiteral("escolhidos"))));
    // An empty selection can't be confirmed; the constructor's own call applies this from the
    // start.
    ui->botoes->button(QDialogButtonBox::Ok)->setEnabled(escolhidas > 0);
}
