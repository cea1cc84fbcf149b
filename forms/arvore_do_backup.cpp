/*
 * Turns a flat list of file paths into a folder tree and shows it through a sorting and filtering
 * proxy over its own item model. The constructor does the building: each file creates the folders
 * it needs and adds its size to those above it, and the totals are written once the list is done.
 * Sorting and filtering then rely on what the rows carry: path, file mark and numeric sort key.
 */
#include "arvore_do_backup.h"

#include "numeros.h"

#include <QCollator>
#include <QDateTime>
#include <QHash>

namespace {

// The sort key of the size and date columns: the number, not its text.
constexpr int papel_ordem = Qt::UserRole + 2;

// Makes one item for each column and marks them all alike, so path and kind can be read from any
// cell of the row. The items have no owner until appendRow gives them to the model.
QList<QStandardItem*> linha(const QString& nome, const QString& caminho, bool arquivo) {
    QList<QStandardItem*> itens{new QStandardItem(nome), new QStandardItem(), new QStandardItem()};
    for (QStandardItem* item : itens) {
        item->setEditable(false);
        item->setData(caminho, ArvoreDoBackup::PapelCaminho);
        item->setData(arquivo, ArvoreDoBackup::PapelArquivo);
    }
    itens[ArvoreDoBackup::Tamanho]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return itens;
}

// Sets the text and its sort key together, so the order follows the bytes and not the rounded
// text.
void poe_tamanho(QStandardItem* item, std::uint64_t bytes) {
    item->setText(tamanho(bytes));
    item->setData(static_cast<qulonglong>(bytes), papel_ordem);
}

} // namespace

ArvoreDoBackup::ArvoreDoBackup(const std::vector<platform::BackupStoreView::ListedFile>& arquivos,
                               QObject* pai)
    : QSortFilterProxyModel(pai), total_(arquivos.size()) {
    arvore_.setHorizontalHeaderLabels(
        {QStringLiteral("Nome"), QStringLiteral("Tamanho"), QStringLiteral("Modificado")});
    // Each folder's row by its path; its size grows with what is put in it.
    QHash<QString, QList<QStandardItem*>> pastas;
    QHash<QString, std::uint64_t> tamanhos;
    // Finds or creates a folder's row. The lambda receives itself as `propria` because it cannot
    // name itself while its type is being deduced. For "a/b" it first makes "a", then hangs "b"
    // under it.
    const auto pasta = [&](const QString& caminho, const auto& propria) -> QStandardItem* {
        if (caminho.isEmpty())
            return arvore_.invisibleRootItem();
        if (const auto achada = pastas.constFind(caminho); achada != pastas.constEnd())
            return achada->first();
        const qsizetype barra = caminho.lastIndexOf(u'/');
        QStandardItem* acima = propria(barra < 0 ? QString() : caminho.left(barra), propria);
        QList<QStandardItem*> itens = linha(caminho.mid(barra + 1), caminho, false);
        acima->appendRow(itens);
        pastas.insert(caminho, itens);
        return itens.first();
    };
    for (const platform::BackupStoreView::ListedFile& arquivo : arquivos) {
        const QString caminho = QString::fromStdString(arquivo.path);
        const qsizetype barra = caminho.lastIndexOf(u'/');
        const QString acima = barra < 0 ? QString() : caminho.left(barra);
        QList<QStandardItem*> itens = linha(caminho.mid(barra + 1), caminho, true);
        poe_tamanho(itens[Tamanho], arquivo.size);
        const QDateTime quando = QDateTime::fromSecsSinceEpoch(arquivo.modified);
        itens[Modificado]->setText(quando.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
        itens[Modificado]->setData(static_cast<qlonglong>(arquivo.modified), papel_ordem);
        pasta(acima, pasta)->appendRow(itens);
        // Climbs the path: a 10-byte "a/b/c.txt" adds 10 to "a/b" and then to "a". A file at the
        // root adds to none.
        for (QString de = acima; !de.isEmpty();
             de = de.contains(u'/') ? de.left(de.lastIndexOf(u'/')) : QString())
            tamanhos[de] += arquivo.size;
    }
    for (auto item = pastas.constBegin(); item != pastas.constEnd(); ++item)
        poe_tamanho(item.value()[Tamanho], tamanhos.value(item.key()));
    // Attached after the tree is full, so the proxy need not follow each insertion.
    setSourceModel(&arvore_);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    setFilterRole(PapelCaminho);
    setRecursiveFilteringEnabled(true);
    sort(Nome);
}

bool ArvoreDoBackup::lessThan(const QModelIndex& esquerda, const QModelIndex& direita) const {
    // Folders before files, as file managers show them.
    const bool arquivo_a_esquerda = esquerda.data(PapelArquivo).toBool();
    // The proxy swaps the arguments for descending order, so folders then come last.
    if (arquivo_a_esquerda != direita.data(PapelArquivo).toBool())
        return !arquivo_a_esquerda;
    const QVariant ordem_esquerda = esquerda.data(papel_ordem);
    // Both rows are of the same kind here. Folders have no date key, so in that column they
    // compare by their empty texts and tie.
    if (esquerda.column() != Nome && ordem_esquerda.isValid())
        return ordem_esquerda.toLongLong() < direita.data(papel_ordem).toLongLong();
    // Built once and reused, since sorting calls this for many pairs.
    static const QCollator natural = [] {
        QCollator collator(QLocale(QLocale::Portuguese, QLocale::Brazil));
        collator.setNumericMode(true);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        return collator;
    }();
    return natural.compare(esquerda.data().toString(), direita.data().toString()) < 0;
}

bool ArvoreDoBackup::filterAcceptsRow(int linha_da_fonte, const QModelIndex& pai) const {
    // Only files match: a folder is shown for what matches inside it.
    const QModelIndex item = sourceModel()->index(linha_da_fonte, 0, pai);
    // Recursive filtering brings in the folders above an accepted file. Without the file test, a
    // folder whose own path matched would be accepted by itself.
    return item.data(PapelArquivo).toBool() && QSortFilterProxyModel::filterAcceptsRow(linha_da_fonte, pai);
}
